// The WebAssembly module's TwoPoleAdvanceColumns, called through its exports
// as a host of the module would: panels held time-major give bit for bit
// what TwoPoleAdvance gives each state alone, on the narrow panels that go
// through groups of lanes and on the wide ones that go row by row.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";

const STATE_SIZE = 64;
const HIGHPASS = 1;
const SUPER_SMOOTHER = 2;

function instantiate() {
  let memory = null;
  const imports = {
    wasi_snapshot_preview1: {
      environ_sizes_get(countPointer, sizePointer) {
        const view = new DataView(memory.buffer);
        view.setUint32(countPointer, 0, true);
        view.setUint32(sizePointer, 0, true);
        return 0;
      },
      environ_get: () => 0,
      proc_exit(code) {
        throw new Error(`exit ${code}`);
      },
    },
  };
  const module = new WebAssembly.Module(readFileSync(new URL("../twopole.wasm", import.meta.url)));
  const exports = new WebAssembly.Instance(module, imports).exports;
  memory = exports.memory;
  return exports;
}

// A random walk with a NaN now and then (none in the first two rows, where
// the seeds are), as bits.
function walk(length, seed) {
  const out = new Float32Array(length);
  let state = seed >>> 0;
  let price = 100;
  for (let i = 0; i < length; ++i) {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    price += (state / 2 ** 32 - 0.5) * 2;
    out[i] = state % 61 === 0 && i >= 2 ? NaN : price;
  }
  return out;
}

// `n` states in runs of one routine and policy, of one period or of mixed
// periods, advanced over `count` rows held time-major (rows `n + padding`
// long), in place or not, in two calls; against each state alone.
function check(m, { n, count, padding = 0, inPlace = false, mixedPeriods = false }) {
  const stride = n + padding;
  const statesPointer = m.malloc(n * STATE_SIZE);
  const alonePointer = m.malloc(n * STATE_SIZE);
  const inputPointer = m.malloc(stride * count * 4);
  const outputPointer = inPlace ? inputPointer : m.malloc(stride * count * 4);
  const columnPointer = m.malloc(count * 4);
  const periods = [5, 20, 48, 256];
  for (let k = 0; k < n; ++k) {
    const run = Math.floor(k / 40);
    const routine = run % 2 ? HIGHPASS : SUPER_SMOOTHER;
    const policy = Math.floor(run / 2) % 2;
    const period = mixedPeriods ? periods[k % periods.length] : 20;
    assert.equal(m.TwoPoleStart(statesPointer + k * STATE_SIZE, routine, period, policy), 0);
    assert.equal(m.TwoPoleStart(alonePointer + k * STATE_SIZE, routine, period, policy), 0);
  }
  const series = [];
  let panel = new Float32Array(m.memory.buffer, inputPointer, stride * count);
  for (let k = 0; k < n; ++k) {
    series.push(walk(count, k + 1));
    for (let t = 0; t < count; ++t) panel[t * stride + k] = series[k][t];
  }
  const first = Math.floor(count / 3);
  m.TwoPoleAdvanceColumns(statesPointer, n, inputPointer, stride, first, outputPointer, stride);
  m.TwoPoleAdvanceColumns(statesPointer, n, inputPointer + first * stride * 4, stride, count - first,
    outputPointer + first * stride * 4, stride);
  const label = `${n} states, ${count} rows, padding ${padding}${inPlace ? ", in place" : ""}${mixedPeriods ? ", mixed periods" : ""}`;
  for (let k = 0; k < n; ++k) {
    new Float32Array(m.memory.buffer, columnPointer, count).set(series[k]);
    m.TwoPoleAdvance(alonePointer + k * STATE_SIZE, columnPointer, count, columnPointer);
    const want = new Uint32Array(m.memory.buffer, columnPointer, count);
    const got = new Uint32Array(m.memory.buffer, outputPointer, stride * count);
    for (let t = 0; t < count; ++t) {
      assert.equal(got[t * stride + k], want[t], `${label}: state ${k}, row ${t}`);
    }
  }
  const many = new Uint8Array(m.memory.buffer, statesPointer, n * STATE_SIZE);
  const alone = new Uint8Array(m.memory.buffer, alonePointer, n * STATE_SIZE);
  assert.deepEqual(many, alone, `${label}: the states end differently`);
  for (const pointer of new Set([statesPointer, alonePointer, inputPointer, outputPointer, columnPointer])) m.free(pointer);
}

test("panels held time-major give what each state gives alone, through groups and row by row", () => {
  const m = instantiate();
  for (const layout of [
    { n: 40, count: 100 },
    { n: 300, count: 97 },
    { n: 300, count: 60, padding: 3, inPlace: true },
    { n: 300, count: 30, mixedPeriods: true },
    { n: 700, count: 20 },  // too wide for the table the module keeps on its stack: groups again
    { n: 300, count: 30, padding: 200 },  // a piece of each row: groups
  ]) {
    check(m, layout);
  }
});

test("the module exports exactly the names of src/wasm/exports.txt and its memory; TwoPoleLanes names its lanes", async () => {
  const listed = readFileSync(new URL("../../src/wasm/exports.txt", import.meta.url), "utf8")
    .split("\n").map((line) => line.trim()).filter((line) => line && !line.startsWith("#"));
  const module = new WebAssembly.Module(readFileSync(new URL("../twopole.wasm", import.meta.url)));
  const exported = WebAssembly.Module.exports(module).map((e) => e.name);
  assert.deepEqual([...exported].sort(), [...listed, "memory"].sort());
  const { lanes, ready } = await import("../index.js");
  await ready;
  assert.equal(lanes(), "simd128");
});
