// The WebAssembly module against the native modules, bit for bit, on the
// table of cases the native build writes (support/native_cases.py).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { Filter, FilterBank, highpass, superSmoother } from "../index.js";
import {
  WASI_LIBC_PERIODS,
  bytesFromHex,
  describeDifference,
  firstDifference,
  floatsFromHex,
  hexOfBytes,
  hexOfDouble,
  nativeCases,
} from "./support/cases.js";

const cases = nativeCases();
const routines = { Highpass: highpass, SuperSmoother: superSmoother };
const compared = (period) => !WASI_LIBC_PERIODS.has(period);

function assertSameBits(actual, expectedWords, what, inputWords) {
  const index = firstDifference(actual, expectedWords, inputWords);
  assert.equal(index, -1, `${what}: ${index < 0 ? "" : describeDifference(actual, expectedWords, index)}`);
}

test("the coefficients differ from the native ones at exactly the documented periods", () => {
  const differing = new Set();
  for (const [routine, period, gain, feedback1, feedback2] of cases.coefficients) {
    const saved = new Filter(routine, period).save();
    const same = hexOfDouble(saved, 24) === gain && hexOfDouble(saved, 32) === feedback1 && hexOfDouble(saved, 40) === feedback2;
    if (!same) differing.add(period);
  }
  assert.deepEqual([...differing].sort((a, b) => a - b), [...WASI_LIBC_PERIODS]);
});

test("the coefficient dump for the platform table lists the package's own feedbacks", () => {
  const tool = fileURLToPath(new URL("../../tools/platform-coefficients/dump_wasm.mjs", import.meta.url));
  const lines = execFileSync(process.execPath, [tool, "--limit", "600"], { encoding: "utf8" }).trim().split("\n");
  assert.equal(lines.length, 1201);
  for (const line of lines) {
    const [period, , feedback1, feedback2] = line.split(" ");
    const saved = new Filter("Highpass", Number(period)).save();
    assert.equal(`${hexOfDouble(saved, 32)} ${hexOfDouble(saved, 40)}`, `${feedback1} ${feedback2}`.toLowerCase(), line);
  }
});

test("the WebAssembly column of the platform table is what this build gives", () => {
  const root = fileURLToPath(new URL("../../", import.meta.url));
  const dump = `${root}build/js/wasm-coefficients.txt`;
  writeFileSync(dump, execFileSync(process.execPath, [`${root}tools/platform-coefficients/dump_wasm.mjs`], { maxBuffer: 1 << 24 }));
  execFileSync("/usr/bin/python3", [
    `${root}tools/platform-coefficients/make_table.py`,
    "--platform",
    `WebAssembly (wasi-libc)=${dump}`,
    "--check",
    root,
  ], { stdio: ["ignore", "ignore", "inherit"] });
});

test("highpass and superSmoother give the native routines' bits", () => {
  for (const c of cases.routines.filter((c) => compared(c.period))) {
    const output = routines[c.routine](floatsFromHex(c.input), c.period);
    assertSameBits(output, c.output, `${c.routine}(${c.period}) on ${c.label}`, c.input);
  }
  assert.equal(cases.routines.filter((c) => c.label === "rounding fixture").length, 8);
});

test("a Filter fed in pieces, and its peeks, give the native module's bits", () => {
  for (const c of cases.splits) {
    const filter = new Filter(c.routine, c.period, { nan: c.nan });
    const input = floatsFromHex(c.input);
    const outputs = new Float32Array(input.length);
    let at = 0;
    c.pieces.forEach((size, k) => {
      outputs.set(filter.update(input.subarray(at, at + size)), at);
      at += size;
      const [probe, expected] = c.peeks[k];
      const peeked = filter.peek(floatsFromHex([probe])[0]);
      assertSameBits(Float32Array.of(peeked), [expected], `${c.routine}(${c.period}) ${c.nan} peek after piece ${k}`);
    });
    assertSameBits(outputs, c.output, `${c.routine}(${c.period}) ${c.nan} in ${c.pieces.length} pieces`, c.input);
  }
});

test("a FilterBank gives the native module's bits, block by block and in its saved bytes", () => {
  for (const c of cases.banks) {
    const bank = new FilterBank(c.routine, c.periods, { nan: c.nan });
    c.blocks.forEach((block, k) => {
      assertSameBits(bank.update(floatsFromHex(block.input)), block.output, `${c.routine} ${c.nan} bank, block ${k}`, block.input);
    });
    assert.equal(hexOfBytes(bank.save()), c.saved, `${c.routine} ${c.nan} bank's saved bytes`);
  }
});

test("states saved natively resume here, and states filled here save the native bytes", () => {
  for (const c of cases.saved) {
    const what = `${c.routine}(${c.period}) ${c.nan} after ${c.first.length} samples`;
    const resumed = Filter.load(bytesFromHex(c.saved));
    assertSameBits(resumed.update(floatsFromHex(c.rest)), c.output, `${what}, resumed`, c.rest);
    assert.equal(hexOfBytes(resumed.save()), c.savedAfter, `${what}, saved at the end`);

    const here = new Filter(c.routine, c.period, { nan: c.nan });
    here.update(floatsFromHex(c.first));
    assert.equal(hexOfBytes(here.save()), c.saved, `${what}, saved here`);
  }
});
