// The package's own surface: what it accepts, what it refuses and how it
// says so, and the round trips that involve no native code.
import assert from "node:assert/strict";
import { test } from "node:test";

import { Filter, FilterBank, highpass, superSmoother } from "../index.js";

const prices = Float32Array.from({ length: 400 }, (_, i) => 100 + 10 * Math.sin(i / 7) + (i % 5) * 0.3);
const bitsOf = (floats) => Array.from(new Uint32Array(floats.buffer, floats.byteOffset, floats.length));

test("bad arguments throw TypeError or RangeError naming the argument", () => {
  const cases = [
    [() => highpass("1,2,3", 10), TypeError, /^input must be a Float32Array or an array of numbers/],
    [() => superSmoother(new Float64Array(3), 10), TypeError, /^input .* not a Float64Array/],
    [() => highpass([1, "2", 3], 10), TypeError, /^input\[1\] must be a number/],
    [() => highpass(prices, "10"), TypeError, /^period must be a number/],
    [() => highpass(prices, 10.5), RangeError, /^period must be an integer/],
    [() => superSmoother(prices, NaN), RangeError, /^period must be an integer/],
    [() => highpass(prices, 2 ** 31), RangeError, /^period must be an integer from -2147483648 to 2147483647/],
    [() => highpass(prices, -(2 ** 31) - 1), RangeError, /^period/],
    [() => new Filter("highpass", 10), RangeError, /^routine must be "Highpass" or "SuperSmoother"/],
    [() => new Filter(1, 10), TypeError, /^routine/],
    [() => new Filter("Highpass", 10, { nan: "drop" }), RangeError, /^options\.nan must be "propagate" or "skip"/],
    [() => new Filter("Highpass", 10, "skip"), TypeError, /^options must be an object/],
    [() => new Filter("Highpass", 10).update(5), TypeError, /^samples must be/],
    [() => new Filter("Highpass", 10).peek("5"), TypeError, /^sample must be a number/],
    [() => new FilterBank("Highpass", 10), TypeError, /^periods must be an array/],
    [() => new FilterBank("Highpass", []), RangeError, /^periods must hold at least one/],
    [() => new FilterBank("Highpass", [10, 20.5]), RangeError, /^periods\[1\] must be an integer/],
    [() => new FilterBank("Highpass", [10, 20]).update([1, 2, 3]), RangeError, /^block must hold one sample for each of the 2 filters/],
    [() => new FilterBank("Highpass", [10, 20]).peek([1, 2, 3]), RangeError, /^samples must hold one sample for each of the 2/],
    [() => Filter.load([1, 2]), TypeError, /^bytes must be a Uint8Array/],
    [() => Filter.load(new Uint8Array(63)), RangeError, /^bytes must be 64 bytes long/],
    [() => FilterBank.load(new Uint8Array(100)), RangeError, /^bytes must hold one or more saved states of 64 bytes/],
  ];
  for (const [call, type, message] of cases) assert.throws(call, (e) => e instanceof type && message.test(e.message), String(call));
});

test("damaged saved bytes are refused with the fault, and the bank names the state", () => {
  const good = new Filter("SuperSmoother", 20).save();
  const damaged = (offset, value) => {
    const bytes = good.slice();
    bytes[offset] = value;
    return bytes;
  };
  assert.throws(() => Filter.load(damaged(0, 0x58)), { name: "RangeError", message: /wrong tag/ });
  assert.throws(() => Filter.load(damaged(4, 2)), { name: "RangeError", message: /layout version/ });
  assert.throws(() => Filter.load(damaged(6, 3)), { name: "RangeError", message: /unknown routine/ });
  assert.throws(() => Filter.load(damaged(7, 2)), { name: "RangeError", message: /unknown NaN policy/ });
  assert.throws(() => Filter.load(damaged(12, 1)), { name: "RangeError", message: /a field no state can hold/ });
  const bank = new Uint8Array(128);
  bank.set(good, 0);
  bank.set(damaged(0, 0), 64);
  assert.throws(() => FilterBank.load(bank), { name: "RangeError", message: /state 1, bytes 64 to 127/ });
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
