// Under the default policy, a NaN sample that turns the rest of the series to
// NaN gets one Node warning a call, naming it and { nan: 'skip' }; nothing
// else warns, and the outputs are the same bits.
import assert from "node:assert/strict";
import { test } from "node:test";

import { highpass, superSmoother } from "../index.js";

const FUNCTIONS = { highpass, superSmoother };

async function warnings(call) {
  const seen = [];
  const listener = (warning) => seen.push(warning);
  process.on("warning", listener);
  try {
    const result = call();
    await new Promise((resolve) => setImmediate(resolve)); // emitWarning reports on the next tick
    return [result, seen.filter((w) => w.name === "TwoPoleWarning")];
  } finally {
    process.off("warning", listener);
  }
}

const closes = (length, nans) => {
  const x = Float32Array.from({ length }, (_, i) => 100 + Math.sin(i * 0.3));
  for (const i of nans) x[i] = NaN;
  return x;
};

// [length, NaN positions, period, options, the index named, the first output index]; null: no warning.
const CASES = [
  [60, [17], 20, undefined, 17, 17],
  [60, [17, 30], 20, undefined, 17, 17],
  [60, [0], 20, undefined, 0, 2],
  [60, [59], 20, undefined, 59, 59],
  [3, [0], 20, undefined, 0, 2],
  [2, [0], 20, undefined, null],
  [60, [], 20, undefined, null],
  [60, [], 0, undefined, null], // period 0's NaN is not a missing sample
  [60, [17], 20, { nan: "skip" }, null],
  [60, [17], [5, 20], undefined, 17, 17],
  [60, [17], [5, 20], { nan: "skip" }, null],
];

test("a NaN that poisons the series gets one warning naming it; nothing else warns", async () => {
  for (const [name, fn] of Object.entries(FUNCTIONS)) {
    for (const [length, nans, period, options, index, start] of CASES) {
      const x = closes(length, nans);
      const [, seen] = await warnings(() => fn(x, period, options));
      const label = `${name}(${length}, [${nans}], ${period}, ${JSON.stringify(options)})`;
      if (index === null) {
        assert.deepEqual(seen.map((w) => w.message), [], label);
        continue;
      }
      assert.deepEqual(seen.map((w) => w.message), [
        `${name}: x[${index}] is NaN, and under the default { nan: 'propagate' } every later output (from index ${start} on) is NaN; pass { nan: 'skip' } to filter past missing samples`,
      ], label);
      assert.equal(seen[0].code, "TWOPOLE_NAN_PROPAGATES");
    }
  }
});

test("the warning changes no bit", async () => {
  const x = closes(80, [40]);
  const [warned] = await warnings(() => superSmoother(x, 10));
  const quiet = superSmoother(x.subarray(0, 40), 10);
  assert.deepEqual(Array.from(warned.subarray(0, 40)), Array.from(quiet));
  assert.ok(warned.subarray(40).every(Number.isNaN));
});
