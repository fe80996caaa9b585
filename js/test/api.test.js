// The package's own surface: what it accepts, what it refuses and how it
// says so, and the round trips that involve no native code.
import assert from "node:assert/strict";
import { test } from "node:test";

import { Filter, FilterBank, highpass, superSmoother } from "../index.js";

const prices = Float32Array.from({ length: 400 }, (_, i) => 100 + 10 * Math.sin(i / 7) + (i % 5) * 0.3);
const bitsOf = (floats) => Array.from(new Uint32Array(floats.buffer, floats.byteOffset, floats.length));

test("bad arguments throw TypeError or RangeError naming the argument, worded as the Python package's", () => {
  const bank = new FilterBank("Highpass", [10, 20]);
  const cases = [
    [() => highpass("1,2,3", 10), TypeError, "x must hold real numbers, not string"],
    [() => superSmoother(new BigInt64Array(3), 10), TypeError, "x must hold real numbers, not BigInt64Array"],
    [() => highpass(new DataView(new ArrayBuffer(8)), 10), TypeError, "x must hold real numbers, not DataView"],
    [() => highpass(null, 10), TypeError, "x must hold real numbers, not null"],
    [() => highpass(5, 10), RangeError, "x must have at least one dimension, not be a 0-d scalar"],
    [() => highpass([1, "2", 3], 10), TypeError, "x[1] must be a number, not string"],
    [() => highpass([1, 2n], 10), TypeError, "x[1] must be a number, not bigint"],
    [() => highpass(prices, "10"), TypeError, "period must be an integer, not string"],
    [() => highpass(prices, true), TypeError, "period must be an integer, not boolean"],
    [() => highpass(prices, 10.5), RangeError, "period must be a signed 32-bit integer (-2147483648 to 2147483647), not 10.5"],
    [() => superSmoother(prices, NaN), RangeError, "period must be a signed 32-bit integer (-2147483648 to 2147483647), not NaN"],
    [() => highpass(prices, 2 ** 31), RangeError, "period must be a signed 32-bit integer (-2147483648 to 2147483647), not 2147483648"],
    [() => highpass(prices, -(2n ** 31n) - 1n), RangeError, "period must be a signed 32-bit integer (-2147483648 to 2147483647), not -2147483649"],
    [() => highpass(prices, []), RangeError, "period: the sequence of periods is empty"],
    [() => highpass(prices, [10, "20"]), TypeError, "period: each period must be an integer, not string"],
    [() => highpass(prices, new Float64Array([10])), TypeError, "period: the periods must be integers, not Float64Array"],
    [() => highpass(prices, new Uint32Array([2 ** 31])), RangeError, "period: each period must be a signed 32-bit integer (-2147483648 to 2147483647), not 2147483648"],
    [() => highpass(prices, 10, { nan: "drop" }), RangeError, "nan must be 'propagate' or 'skip', not 'drop'"],
    [() => new Filter("lowpass", 10), RangeError, "routine must be 'Highpass' or 'SuperSmoother' (any letter case), not 'lowpass'"],
    [() => new Filter("it's\x1b[2J", 10), RangeError, `routine must be 'Highpass' or 'SuperSmoother' (any letter case), not "it's\\x1b[2J"`],
    [() => new Filter(1, 10), TypeError, "routine must be 'Highpass' or 'SuperSmoother', not number"],
    [() => new Filter("Highpass", 10, { nan: "drop" }), RangeError, "nan must be 'propagate' or 'skip', not 'drop'"],
    [() => new Filter("Highpass", 10, { nan: 1 }), TypeError, "nan must be 'propagate' or 'skip', not number"],
    [() => new Filter("Highpass", 10, "skip"), TypeError, "options must be an object such as { nan: 'skip' }, not string"],
    [() => new Filter("Highpass", [10]), TypeError, "period must be an integer, not Array"],
    [() => new Filter("Highpass", 10).update("5"), TypeError, "values must be a real number or a 1-D array, not string"],
    [() => new Filter("Highpass", 10).update(5n), TypeError, "values must be a real number or a 1-D array, not bigint"],
    [() => new Filter("Highpass", 10).update(new BigUint64Array(1)), TypeError, "values must hold real numbers, not BigUint64Array"],
    [() => new Filter("Highpass", 10).peek("5"), TypeError, "value must be one real number, not string"],
    [() => new Filter("Highpass", 10).peek([5]), TypeError, "value must be one real number, not Array"],
    [() => new FilterBank("Highpass", 10), TypeError, "periods must be a 1-D sequence of integers, one for each filter"],
    [() => new FilterBank("Highpass", []), RangeError, "periods: the sequence of periods is empty"],
    [() => new FilterBank("Highpass", [10, 20.5]), RangeError, "periods: each period must be a signed 32-bit integer (-2147483648 to 2147483647), not 20.5"],
    [() => bank.update([1, 2, 3]), RangeError, "block must have length 2 or 2 × T for 2 filters, not 3"],
    [() => bank.peek([1, 2, 3]), RangeError, "block must have length 2 or 2 × T for 2 filters, not 3"],
    [() => bank.update("1"), TypeError, "block must be a real number or an array of n or n × T samples, not string"],
    [() => bank.peek(new BigInt64Array(2)), TypeError, "block must hold real numbers, not BigInt64Array"],
    [() => Filter.load([1, 2]), TypeError, "bytes must be a Uint8Array, not Array"],
    [() => Filter.load(new Uint8Array(63)), RangeError, "bytes must be 64 bytes long (one saved state), not 63"],
    [() => Filter.load(new Uint8Array(128)), RangeError, "bytes must be 64 bytes long (one saved state), not 128"],
    [() => FilterBank.load(new Uint8Array(100)), RangeError, "bytes must hold one or more saved states of 64 bytes each, not 100 bytes"],
    [() => FilterBank.load(new Uint8Array(0)), RangeError, "bytes must hold one or more saved states of 64 bytes each, not 0 bytes"],
  ];
  for (const [call, type, message] of cases) {
    assert.throws(call, (e) => e instanceof type && e.message === message, `${call} should throw ${type.name}: ${message}`);
  }
});

test("damaged saved bytes are refused with the fault, and the bank names the state", () => {
  const good = new Filter("SuperSmoother", 20).save();
  // The same state as saved before the checksum (layout version 1, zero at
  // offset 12), where a changed field reaches that field's own check.
  const version1 = good.slice();
  version1.set([1, 0], 4);
  version1.fill(0, 12, 16);
  const damaged = (offset, value, bytes = good) => {
    const changed = bytes.slice();
    changed[offset] = value;
    return changed;
  };
  assert.throws(() => Filter.load(damaged(0, 0x58)), { name: "RangeError", message: /wrong tag/ });
  assert.throws(() => Filter.load(damaged(4, 3)), { name: "RangeError", message: /layout version/ });
  assert.throws(() => Filter.load(damaged(40, good[40] ^ 0x10)), { name: "RangeError", message: /: damaged \(checksum\)$/ });
  assert.throws(() => Filter.load(damaged(6, 3, version1)), { name: "RangeError", message: /unknown routine/ });
  assert.throws(() => Filter.load(damaged(7, 2, version1)), { name: "RangeError", message: /unknown NaN policy/ });
  assert.throws(() => Filter.load(damaged(12, 1, version1)), { name: "RangeError", message: /a field no state can hold/ });
  const bank = new Uint8Array(128);
  bank.set(good, 0);
  bank.set(damaged(0, 0), 64);
  assert.throws(() => FilterBank.load(bank), { name: "RangeError", message: /state 1, bytes 64 to 127/ });
});

test("a loaded filter reports its bytes' layout version, and version 1 still loads", () => {
  const filter = new Filter("Highpass", 30);
  filter.update(prices.subarray(0, 40));
  const saved = filter.save();
  const whole = new Filter("Highpass", 30).update(prices);
  assert.equal(saved[4], 2);
  const version1 = saved.slice();
  version1.set([1, 0], 4);
  version1.fill(0, 12, 16);
  for (const [bytes, version] of [[saved, 2], [version1, 1]]) {
    const loaded = Filter.load(bytes);
    assert.deepEqual([loaded.routine, loaded.period, loaded.samples, loaded.layoutVersion], ["Highpass", 30, 40, version]);
    assert.deepEqual(loaded.save(), saved);
    assert.deepEqual(bitsOf(loaded.update(prices.subarray(40))), bitsOf(whole.subarray(40)));
  }
  assert.equal(filter.layoutVersion, 2);
  const bank = new Uint8Array(128);
  bank.set(saved, 0);
  bank.set(version1, 64);
  const loadedBank = FilterBank.load(bank);
  assert.deepEqual([loadedBank.layoutVersions, loadedBank.samples], [[2, 1], [40, 40]]);
  assert.deepEqual(new FilterBank("Highpass", [5, 6]).layoutVersions, [2, 2]);
});

test("an array of numbers gives what the same numbers in a Float32Array give, and the input is left alone", () => {
  const numbers = Array.from(prices, (x) => x + 1e-9); // rounded to binary32 on the way in
  const before = prices.slice();
  for (const routine of [highpass, superSmoother]) {
    assert.deepEqual(bitsOf(routine(numbers, 20)), bitsOf(routine(prices, 20)));
  }
  const filter = new Filter("Highpass", 20);
  filter.update(prices);
  assert.deepEqual(bitsOf(prices), bitsOf(before));
  assert.equal(highpass([], 10).length, 0);
});

test("a Filter continues a series, saves and loads, and reports itself", () => {
  const whole = superSmoother(prices, 14);
  const filter = new Filter("SuperSmoother", 14, { nan: "skip" });
  const first = filter.update(prices.subarray(0, 150));
  const copy = Filter.load(filter.save());
  assert.deepEqual(
    { routine: copy.routine, period: copy.period, nan: copy.nan, samples: copy.samples },
    { routine: "SuperSmoother", period: 14, nan: "skip", samples: 150 },
  );
  const peeked = copy.peek(prices[150]);
  const rest = copy.update(prices.subarray(150));
  assert.equal(peeked, rest[0]);
  assert.deepEqual(bitsOf(Float32Array.of(...first, ...rest)), bitsOf(whole));
  // The original carries on by itself: the copy shares nothing with it.
  assert.deepEqual(bitsOf(filter.update(prices.subarray(150))), bitsOf(rest));
});

test("a FilterBank takes one sample a filter or n × T rows, and peeks with one number or one each", () => {
  const periods = [10, 20, 48];
  const rows = Float32Array.from({ length: 3 * prices.length }, (_, i) => prices[i % prices.length]);
  const inRows = new FilterBank("Highpass", periods);
  const live = new FilterBank("Highpass", periods);
  const byRows = inRows.update(rows);
  const byBars = new Float32Array(rows.length);
  for (let t = 0; t < prices.length; ++t) {
    const bar = live.update([prices[t], prices[t], prices[t]]);
    for (let k = 0; k < 3; ++k) byBars[k * prices.length + t] = bar[k];
  }
  assert.deepEqual(bitsOf(byRows), bitsOf(byBars));
  periods.forEach((period, k) => {
    const row = byRows.subarray(k * prices.length, (k + 1) * prices.length);
    assert.deepEqual(bitsOf(row), bitsOf(highpass(prices, period)));
  });
  assert.deepEqual(bitsOf(live.peek(101.5)), bitsOf(live.peek([101.5, 101.5, 101.5])));
  assert.deepEqual([live.size, live.periods, live.routines[2], live.nans[0]], [3, periods, "Highpass", "propagate"]);
  const reloaded = FilterBank.load(live.save());
  assert.deepEqual(bitsOf(reloaded.update([1, 2, 3])), bitsOf(live.update([1, 2, 3])));
  assert.equal(live.update([]).length, 0);
});

test("routine names are taken in any letter case", () => {
  for (const name of ["highpass", "HIGHPASS", "hIgHpAsS"]) {
    const filter = new Filter(name, 20);
    assert.equal(filter.routine, "Highpass");
    assert.deepEqual(bitsOf(filter.update(prices)), bitsOf(highpass(prices, 20)));
  }
  assert.deepEqual(new FilterBank("supersmoother", [5, 6]).routines, ["SuperSmoother", "SuperSmoother"]);
});

test("every number typed array and every array of numbers is rounded to binary32 on the way in", () => {
  const wide = Float64Array.from(prices, (x, i) => x + (i % 3) * 1e-7 + 1e-12); // most need rounding
  const expected = bitsOf(highpass(Float32Array.from(wide), 20));
  assert.notDeepEqual(Array.from(wide), Array.from(Float32Array.from(wide)));
  assert.deepEqual(bitsOf(highpass(wide, 20)), expected);
  assert.deepEqual(bitsOf(highpass(Array.from(wide), 20)), expected);
  // Integers beyond 2^24 round too: 16777217 is not a binary32.
  const integers = Array.from({ length: 50 }, (_, i) => 16777217 + 3 * i);
  for (const Type of [Int32Array, Uint32Array]) {
    assert.deepEqual(bitsOf(superSmoother(Type.from(integers), 7)), bitsOf(superSmoother(Float32Array.from(integers), 7)), Type.name);
  }
  const small = [1, 2, 3, 250, 4, 5];
  for (const Type of [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Float64Array, globalThis.Float16Array].filter(Boolean)) {
    assert.deepEqual(bitsOf(highpass(Type.from(small), 3)), bitsOf(highpass(Float32Array.from(Type.from(small)), 3)), Type.name);
    const filter = new Filter("Highpass", 3);
    assert.deepEqual(bitsOf(filter.update(Type.from(small))), bitsOf(highpass(Float32Array.from(Type.from(small)), 3)), `${Type.name} update`);
  }
});

test("one sample may be a plain number: Filter.update and peek, FilterBank.update and peek", () => {
  const filter = new Filter("SuperSmoother", 10);
  const twin = new Filter("SuperSmoother", 10);
  const outputs = Array.from(prices.subarray(0, 30), (x) => filter.update(x));
  assert.ok(outputs.every((y) => typeof y === "number"));
  assert.deepEqual(bitsOf(Float32Array.from(outputs)), bitsOf(twin.update(prices.subarray(0, 30))));
  assert.equal(filter.peek(prices[30]), twin.update([prices[30]])[0]);
  assert.equal(filter.samples, 30, "peek leaves the filter alone");

  const bank = new FilterBank("Highpass", [3, 10, 48]);
  const copy = FilterBank.load(bank.save());
  for (let t = 0; t < 20; ++t) {
    assert.deepEqual(bitsOf(bank.update(prices[t])), bitsOf(copy.update([prices[t], prices[t], prices[t]])));
  }
  assert.deepEqual(bitsOf(bank.peek(101.25)), bitsOf(copy.peek([101.25, 101.25, 101.25])));
});

test("FilterBank.peek takes what update takes, n × T samples too, and changes nothing", () => {
  const bank = new FilterBank("SuperSmoother", [4, 9]);
  bank.update(Float32Array.of(...prices.subarray(0, 50), ...prices.subarray(50, 100)));
  const saved = bank.save();
  const block = Float32Array.of(...prices.subarray(100, 130), ...prices.subarray(200, 230));
  const peeked = bank.peek(block);
  assert.deepEqual(bank.save(), saved);
  assert.deepEqual(bitsOf(peeked), bitsOf(bank.update(block)));
});

test("a sweep gives one Float32Array per period, each the routine with that period", () => {
  for (const [routine, name] of [[highpass, "Highpass"], [superSmoother, "SuperSmoother"]]) {
    for (const periods of [[10, 20, 48, 10, -3], Int32Array.of(2, 200), [7]]) {
      const swept = routine(prices, periods);
      assert.ok(Array.isArray(swept) && swept.length === periods.length, `${name} sweep of ${periods.length}`);
      Array.from(periods).forEach((period, k) => {
        assert.ok(swept[k] instanceof Float32Array);
        assert.deepEqual(bitsOf(swept[k]), bitsOf(routine(prices, period)), `${name}(${period}) in a sweep`);
      });
    }
    assert.deepEqual(routine([], [5, 6]), [new Float32Array(0), new Float32Array(0)]);
  }
  // With the skip policy, each as a fresh Filter that skips.
  const gappy = Float32Array.from(prices, (x, i) => (i % 9 === 4 || i < 2 ? NaN : x));
  const skipped = superSmoother(gappy, [5, 30], { nan: "skip" });
  for (const [k, period] of [5, 30].entries()) {
    assert.deepEqual(bitsOf(skipped[k]), bitsOf(new Filter("SuperSmoother", period, { nan: "skip" }).update(gappy)));
    assert.deepEqual(bitsOf(superSmoother(gappy, period, { nan: "skip" })), bitsOf(skipped[k]));
  }
});

test("a bank loaded from states of both routines reports and runs each state's own routine", () => {
  const saved = new Uint8Array(128);
  saved.set(new Filter("Highpass", 12).save(), 0);
  saved.set(new Filter("SuperSmoother", 30, { nan: "skip" }).save(), 64);
  const mixed = FilterBank.load(saved);
  assert.deepEqual([mixed.routines, mixed.periods, mixed.nans], [["Highpass", "SuperSmoother"], [12, 30], ["propagate", "skip"]]);
  const rows = Float32Array.of(...prices.subarray(0, 100), ...prices.subarray(0, 100));
  const out = mixed.update(rows);
  assert.deepEqual(bitsOf(out.subarray(0, 100)), bitsOf(highpass(prices.subarray(0, 100), 12)));
  assert.deepEqual(bitsOf(out.subarray(100)), bitsOf(superSmoother(prices.subarray(0, 100), 30)));
});
