// The package's speed in Node, against the native routines on this machine:
//   node bench/bench.mjs [NATIVE_BENCH]
// NATIVE_BENCH is the native Google Benchmark program (default
// build/release/bin/twopole_bench), run here for the 1,000,000-sample cases.
// Prints ns a sample and the ratios the README's performance table shows:
//   - highpass / superSmoother at 1,000,000 samples (copying the samples in
//     and the result out included, as a caller gets it) ÷ the native routine;
//   - FilterBank.update over 64 × 10,000 samples ÷ 64 highpass calls.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { FilterBank, highpass, superSmoother } from "../index.js";

const root = fileURLToPath(new URL("../../", import.meta.url));
const nativeBench = process.argv[2] ?? `${root}build/release/bin/twopole_bench`;

// Best of 15 batches of at least 50 ms each, in ns a sample.
function time(run, samples) {
  let calls = 1;
  let best = Infinity;
  for (let round = 0; round < 15; ) {
    const start = process.hrtime.bigint();
    for (let i = 0; i < calls; ++i) run();
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    if (seconds < 0.05) {
      calls *= 2;
      continue;
    }
    best = Math.min(best, (seconds / calls / samples) * 1e9);
    ++round;
  }
  return best;
}

function randomWalk(length, seed) {
  let state = seed;
  let price = 100;
  return Float32Array.from({ length }, () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    price += state / 2147483648 - 0.5;
    return price;
  });
}

function nativeNsPerSample() {
  const reportFile = join(mkdtempSync(join(tmpdir(), "twopole-bench-")), "native.json");
  execFileSync(nativeBench, [
      "--benchmark_filter=^(Highpass|SuperSmoother)/count:1000000$",
      "--benchmark_repetitions=5",
      `--benchmark_out=${reportFile}`,
      "--benchmark_out_format=json",
  ], { stdio: "pipe" });
  const report = JSON.parse(readFileSync(reportFile, "utf8"));
  rmSync(dirname(reportFile), { recursive: true });
  const fastest = {};
  for (const run of report.benchmarks.filter((b) => b.run_type === "iteration")) {
    const routine = run.name.split("/")[0];
    const ns = { ns: 1, us: 1e3, ms: 1e6 }[run.time_unit] * run.real_time / 1e6;
    fastest[routine] = Math.min(fastest[routine] ?? Infinity, ns);
  }
  return fastest;
}

const million = randomWalk(1_000_000, 1);
const native = nativeNsPerSample();
const js = {
  Highpass: time(() => highpass(million, 48), million.length),
  SuperSmoother: time(() => superSmoother(million, 48), million.length),
};

const rows = 64;
const length = 10_000;
const periods = Array.from({ length: rows }, (_, k) => 5 + 3 * k);
const block = new Float32Array(rows * length);
for (let k = 0; k < rows; ++k) block.set(randomWalk(length, k + 2), k * length);
const bank = new FilterBank("Highpass", periods);
const bankNs = time(() => bank.update(block), block.length);
const callsNs = time(() => {
  for (let k = 0; k < rows; ++k) highpass(block.subarray(k * length, (k + 1) * length), periods[k]);
}, block.length);

const f = (x) => x.toFixed(2);
console.log(`node ${process.version}, ${million.length} samples`);
for (const routine of ["Highpass", "SuperSmoother"]) {
  console.log(`${routine}: WebAssembly ${f(js[routine])} ns a sample, native ${f(native[routine])} ns: ratio ${f(js[routine] / native[routine])}`);
}
console.log(`FilterBank.update, ${rows} x ${length}: ${f(bankNs)} ns a sample; ${rows} highpass calls: ${f(callsNs)} ns: ratio ${f(bankNs / callsNs)}`);
