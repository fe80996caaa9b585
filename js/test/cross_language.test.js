// One table of calls run through this package and through the project's
// Python package (support/python_calls.py): the same results, bit for bit,
// and the same faults, TypeError for TypeError and RangeError for
// ValueError, with the same message once the names of types (which differ
// by language: str and string, list and Array) are put in JavaScript's.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { Filter, FilterBank, highpass, superSmoother, warmup } from "../index.js";

const root = fileURLToPath(new URL("../../", import.meta.url));
const hex = (words) => words.map((w) => w.toString(16).padStart(8, "0"));
const bitsOf = (floats) => hex(Array.from(new Uint32Array(Float32Array.from(floats).buffer)));

const prices = Array.from({ length: 160 }, (_, i) => 100 + 6 * Math.sin(i / 8) + (i % 5) * 0.2);
const f32 = (values) => ({ f32: bitsOf(values) });
const gappy = { f32: bitsOf(prices.map((x, i) => (i % 11 === 3 ? NaN : x))) };
const rows = (...series) => ({ rows: series.map(bitsOf) });

// `pending` names what the Python package does not have yet: such a row
// may differ until it does, and the test notes when it agrees, so that the
// mark can go.  `kindOnly`
// rows compare the kind of fault alone, where the wording differs for a
// reason: a bank's block is a flat n × T array here and a 2-D array there,
// and a list holding a string is a string array to NumPy but an array with
// one bad element here.  (A period of 10.5 differs in kind too: JavaScript
// has one number type, so 10.5 is a number out of range, a RangeError,
// where Python sees a float, a TypeError.)
const rows_ = [
  { call: "highpass", args: [f32(prices), 20] },
  { call: "superSmoother", args: [gappy, 14], nan: "skip" },
  { call: "highpass", args: [f32(prices), [10, 20, 48]] },
  { call: "superSmoother", args: [{ f64: prices }, [5]] },
  { call: "highpass", args: [{ i32: prices.map(Math.round) }, 7] },
  { call: "superSmoother", args: [prices, -3] },
  { call: "Filter", args: ["HIGHPASS", 3] },
  { call: "FilterBank", args: ["supersmoother", [3, 9]] },
  { call: "update", target: { class: "Filter", args: ["highpass", 5] }, args: [prices] },
  { call: "update", target: { class: "Filter", args: ["SuperSmoother", 5] }, args: [101.5] },
  { call: "peek", target: { class: "Filter", args: ["SuperSmoother", 5] }, args: [101.5] },
  { call: "update", target: { class: "FilterBank", args: ["SuperSmoother", [3, 9]] }, args: [rows(prices.slice(0, 40), prices.slice(40, 80))] },
  { call: "peek", target: { class: "FilterBank", args: ["Highpass", [3, 9]] }, args: [rows(prices.slice(0, 40), prices.slice(40, 80))] },
  { call: "update", target: { class: "FilterBank", args: ["Highpass", [3, 9]] }, args: [f32([101, 102])] },
  { call: "update", target: { class: "FilterBank", args: ["Highpass", [3, 9]] }, args: [101] },
  { call: "peek", target: { class: "FilterBank", args: ["Highpass", [3, 9]] }, args: [101] },

  { call: "highpass", args: [f32(prices), 2 ** 31] },
  { call: "highpass", args: [f32(prices), "10"] },
  { call: "highpass", args: [f32(prices), true] },
  { call: "highpass", args: [f32(prices), []] },
  { call: "highpass", args: [f32(prices), [10, 2 ** 31]] },
  { call: "highpass", args: [f32(prices), { f64: [10] }] },
  { call: "highpass", args: [f32(prices), 10], nan: "drop" },
  { call: "highpass", args: [f32(prices), 10], nan: 1 },
  { call: "highpass", args: [5, 10] },
  { call: "highpass", args: ["1,2,3", 10] },
  { call: "highpass", args: [null, 10] },
  { call: "Filter", args: ["lowpass", 10] },
  { call: "Filter", args: [1, 10] },
  { call: "Filter", args: ["Highpass", "10"] },
  { call: "Filter", args: ["Highpass", 10], nan: "drop" },
  { call: "FilterBank", args: ["Highpass", 10] },
  { call: "FilterBank", args: ["Highpass", []] },
  { call: "FilterBank", args: ["Highpass", [10, -(2 ** 31) - 1]] },
  { call: "update", target: { class: "Filter", args: ["Highpass", 5] }, args: ["5"] },
  { call: "peek", target: { class: "Filter", args: ["Highpass", 5] }, args: ["5"] },
  { call: "peek", target: { class: "Filter", args: ["Highpass", 5] }, args: [[5]] },
  { call: "update", target: { class: "FilterBank", args: ["Highpass", [3, 9]] }, args: [[1, 2, 3]], kindOnly: true },
  { call: "highpass", args: [f32(prices), [10, "20"]], kindOnly: true },

  // Saved bytes from outside, refused before any state is used.
  { call: "load", target: { class: "Filter" }, args: [{ u8: 0 }] },
  { call: "load", target: { class: "Filter" }, args: [{ u8: 63 }] },
  { call: "load", target: { class: "Filter" }, args: [{ u8: 128 }] },
  { call: "load", target: { class: "FilterBank" }, args: [{ u8: 0 }] },
  { call: "load", target: { class: "FilterBank" }, args: [{ u8: 100 }] },
  { call: "load", target: { class: "FilterBank" }, args: [{ u8: 64 }] },
];

// Warm-up counts over periods short and long and tolerances coarse and
// fine, and the arguments that have no warm-up.
for (const period of [1, 2, 3, 4, 5, 7, 10, 14, 20, 30, 48, 100, 200, 365, 1000, 65536, 123457, 2 ** 31 - 1]) {
  for (const tol of [0.999, 0.5, 0.1, 0.05, 1e-2, 1e-3, 1e-4, 1e-6, 1e-9, 1e-15, 1e-300, 5e-324]) {
    rows_.push({ call: "warmup", args: [period % 2 ? "Highpass" : "supersmoother", period, tol] });
  }
}
rows_.push(
  { call: "warmup", args: ["SuperSmoother", 20] },
  { call: "warmup", args: ["lowpass", 20] },
  { call: "warmup", args: [null, 20] },
  { call: "warmup", args: ["Highpass", "20"] },
  { call: "warmup", args: ["Highpass", 2 ** 31] },
  { call: "warmup", args: ["Highpass", 0] },
  { call: "warmup", args: ["Highpass", -20] },
  { call: "warmup", args: ["Highpass", 20, 0] },
  { call: "warmup", args: ["Highpass", 20, 2] },
  { call: "warmup", args: ["Highpass", 20, -0.5] },
  { call: "warmup", args: ["Highpass", 20, 1.5] },
  { call: "warmup", args: ["Highpass", 20, "0.001"] },
  { call: "warmup", args: ["Highpass", 20, true] },
  { call: "warmup", args: ["Highpass", 20, null] },
);

function decoded(value) {
  if (value?.f32) return new Float32Array(Uint32Array.from(value.f32, (w) => parseInt(w, 16)).buffer);
  if (value?.f64) return Float64Array.from(value.f64);
  if (value?.i32) return Int32Array.from(value.i32);
  if (value?.u8 !== undefined) return new Uint8Array(value.u8);
  if (value?.rows) return new Float32Array(Uint32Array.from(value.rows.flat(), (w) => parseInt(w, 16)).buffer);
  return value;
}

function outcome(row) {
  const args = row.args.map(decoded);
  const options = "nan" in row ? { nan: row.nan } : undefined;
  const make = (target) => new (target.class === "Filter" ? Filter : FilterBank)(...target.args, "nan" in target ? { nan: target.nan } : undefined);
  try {
    if (row.call === "highpass" || row.call === "superSmoother") {
      const result = (row.call === "highpass" ? highpass : superSmoother)(...args, options);
      return { ok: Array.isArray(result) ? result.map(bitsOf) : bitsOf(result) };
    }
    if (row.call === "warmup") return { ok: [warmup(...args)] };
    if (row.call === "Filter") return { ok: [new Filter(...args, options).routine] };
    if (row.call === "FilterBank") return { ok: [new FilterBank(...args, options).routines[0]] };
    if (row.call === "load") {
      const loaded = (row.target.class === "Filter" ? Filter : FilterBank).load(...args);
      return { ok: [loaded.routines ? loaded.routines[0] : loaded.routine] };
    }
    const result = make(row.target)[row.call](...args);
    return { ok: typeof result === "number" ? bitsOf([result])[0] : bitsOf(result) };
  } catch (error) {
    return { error: [error instanceof RangeError ? "ValueError" : error.constructor.name, error.message] };
  }
}

// Python's names of types, in JavaScript's.
const TYPE_NAMES = [
  [/ not a bool$/, " not boolean"],
  [/ not str$/, " not string"],
  [/ not (?:int|float)$/, " not number"],
  [/ not list$/, " not Array"],
  [/ not NoneType$/, " not null"],
  [/ not <U\d+(?: \(object or string data\))?$/, " not string"],
  [/ not object \(object or string data\)$/, " not null"],
  [/ not float64$/, " not Float64Array"],
];
const inJavaScriptTerms = ([type, message]) => [type, TYPE_NAMES.reduce((text, [pattern, name]) => text.replace(pattern, name), message)];

test("the same calls give the same results and the same faults in Python and JavaScript", (t) => {
  const python = JSON.parse(
    execFileSync("/usr/bin/python3", [fileURLToPath(new URL("./support/python_calls.py", import.meta.url))], {
      input: JSON.stringify(rows_),
      encoding: "utf8",
      env: { ...process.env, PYTHONPATH: `${root}python`, TWOPOLE_LIBRARY: `${process.env.TWOPOLE_NATIVE_LIBRARIES ?? `${root}build/release/lib`}/libtwopole.so.1` },
      maxBuffer: 1 << 26,
    }),
  );
  const faults = [];
  rows_.forEach((row, k) => {
    const js = outcome(row);
    let py = python[k].error ? { error: inJavaScriptTerms(python[k].error) } : python[k];
    if (row.kindOnly && js.error && py.error) py = { error: [py.error[0], js.error[1]] };
    const what = `${row.call}(${JSON.stringify(row.args).slice(0, 60)})`;
    try {
      assert.deepEqual(js, py);
      if (row.pending) t.diagnostic(`${what} (${row.pending}) agrees now; its pending mark can go`);
    } catch {
      if (!row.pending) faults.push(`${what}: JavaScript ${JSON.stringify(js).slice(0, 200)}, Python ${JSON.stringify(py).slice(0, 200)}`);
    }
  });
  assert.deepEqual(faults, []);
});
