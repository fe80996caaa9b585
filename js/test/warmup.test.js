// warmup(): after that many outputs, a run started mid-series agrees with
// one started long before, to within tol of what the seeds got wrong.
// (That Python gives the same counts and faults is in cross_language.test.js.)
import assert from "node:assert/strict";
import { test } from "node:test";

import { highpass, superSmoother, warmup } from "../index.js";

// Closes with a 40% gap up at `start`: the late run seeds on the new level
// while the early one still carries the old, a transient far above the
// outputs' binary32 rounding.
function gappedCloses(start, length = 3000) {
  let close = 100;
  return Float32Array.from({ length }, (_, i) => {
    close *= 1 + 0.01 * Math.sin(i * 0.37) * Math.cos(i * 0.051);
    return i >= start ? close * 1.4 : close;
  });
}

const spacing = (x) => {
  const word = new Uint32Array(Float32Array.of(x).buffer)[0];
  return new Float32Array(Uint32Array.of(word + 1).buffer)[0] - Math.fround(x);
};

test("after the warm-up a late start agrees with an early one", () => {
  for (const [name, filter] of [["Highpass", highpass], ["SuperSmoother", superSmoother]]) {
    for (const period of [1, 3, 10, 20, 48, 100]) {
      for (const tol of [0.1, 1e-2, 1e-3]) {
        const count = warmup(name, period, tol);
        for (const start of [1200, 2001]) {
          const closes = gappedCloses(start);
          const early = filter(closes, period).subarray(start);
          const late = filter(closes.subarray(start), period);
          const difference = late.map((y, i) => Math.abs(y - early[i]));
          const transient = Math.max(difference[0], difference[1]);
          const rounding = period * spacing(Math.max(...early.map(Math.abs)));
          const left = Math.max(...difference.subarray(count));
          assert.ok(transient > 0 && left <= tol * transient + rounding, `${name}(${period}) tol ${tol} from ${start}: ${left} after ${count}`);
        }
      }
    }
  }
});

test("the count grows with the period and as tol shrinks, and is the same for both routines", () => {
  const tols = [0.9, 0.1, 1e-3, 1e-9, 5e-324];
  let previous = tols.map(() => 2);
  for (let period = 1; period <= 300; ++period) {
    const counts = tols.map((tol) => warmup("Highpass", period, tol));
    counts.forEach((count, k) => {
      assert.ok(count >= previous[k] && (k === 0 || count >= counts[k - 1]), `period ${period}, tol ${tols[k]}`);
      assert.equal(warmup("supersmoother", BigInt(period), tols[k]), count);
    });
    previous = counts;
  }
  assert.deepEqual([10, 20, 48, 100].map((p) => warmup("SuperSmoother", p)), [20, 42, 109, 242]);
  assert.ok(Number.isSafeInteger(warmup("Highpass", 2 ** 31 - 1, 5e-324)));
});

test("the count is the module's own TwoPoleWarmup, the one definition every surface calls", async () => {
  const { readFileSync } = await import("node:fs");
  const module = new WebAssembly.Module(readFileSync(new URL("../twopole.wasm", import.meta.url)));
  const imports = { wasi_snapshot_preview1: { environ_sizes_get: () => 0, environ_get: () => 0, proc_exit: () => {} } };
  const { TwoPoleWarmup } = new WebAssembly.Instance(module, imports).exports;
  for (const [routine, id] of [["Highpass", 1], ["supersmoother", 2]]) {
    for (const period of [1, 2, 20, 100, 12345, 2 ** 31 - 1]) {
      for (const tol of [0.9, 1e-3, 1e-12, 5e-324]) {
        assert.equal(warmup(routine, period, tol), Number(TwoPoleWarmup(id, period, tol)), `${routine} ${period} ${tol}`);
      }
    }
  }
  assert.equal(TwoPoleWarmup(3, 20, 1e-3), -1n);
});
