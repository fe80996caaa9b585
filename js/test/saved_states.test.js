// The saved-states fixture that every native build loads (recorded on
// x86-64 Linux, tests/data/saved_states.inc), and the same states as saved
// before the checksum (layout version 1, tests/data/saved_states_version1.inc):
// the WebAssembly module loads both, resumes each with the recorded outputs
// and saves it back as the version-2 bytes.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";

import { Filter } from "../index.js";

const SAVED_AFTER = 50;

function records(name) {
  const text = readFileSync(new URL(`../../tests/data/${name}`, import.meta.url), "utf8");
  const record = /\{\{(\d+), (\d+), (-?\d+)\},\s*\{([^}]*)\},\s*\{([^}]*)\}\}/g;
  return Array.from(text.matchAll(record), ([, routine, policy, period, bytes, outputs]) => ({
    routine: Number(routine) === 1 ? "Highpass" : "SuperSmoother",
    nan: Number(policy) === 1 ? "skip" : "propagate",
    period: Number(period),
    bytes: Uint8Array.from(bytes.split(",").map((b) => Number.parseInt(b, 16))),
    outputs: outputs.split(",").map((w) => Number.parseInt(w.trim().replace(/U$/, ""), 16)),
  }));
}

// tests/stream/saved_states_recorder.hpp's inputs: exact binary32 values.
function input(i, nan) {
  if (nan === "skip" && [3, 17, 18, 44, SAVED_AFTER + 4].includes(i)) return Number.NaN;
  return 100 + 0.125 * ((i * 37) % 41) - 0.5 * (i % 3);
}

test("the fixture's states load here in both layout versions, resume with the recorded bits and save as version 2", () => {
  const current = records("saved_states.inc");
  const version1 = records("saved_states_version1.inc");
  assert.equal(current.length, 16);
  assert.equal(version1.length, current.length);
  for (const [k, r] of current.entries()) {
    const next = Float32Array.from({ length: 10 }, (_, i) => input(SAVED_AFTER + i, r.nan));
    for (const [bytes, layout] of [[r.bytes, 2], [version1[k].bytes, 1]]) {
      const what = `${r.routine}(${r.period}) ${r.nan}, version ${layout}`;
      const filter = Filter.load(bytes);
      assert.deepEqual([filter.routine, filter.period, filter.nan, filter.samples < SAVED_AFTER + 1, filter.layoutVersion],
        [r.routine, r.period, r.nan, true, layout], what);
      assert.deepEqual(filter.save(), r.bytes, `${what}: saved again`);
      const outputs = filter.update(next);
      assert.deepEqual(Array.from(new Uint32Array(outputs.buffer)), r.outputs, `${what}: the next outputs`);
    }
  }
});
