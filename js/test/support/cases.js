// The native table of cases (support/native_cases.py), generated afresh from
// the native build for each run, and helpers to read its bit patterns.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const root = fileURLToPath(new URL("../../../", import.meta.url));

// Periods 1 to 5000 whose exp() or cos() rounds differently in wasi-libc
// than in glibc, so that the coefficients (and with them the outputs) may
// differ in their last bits.  The platform table in docs/numbers.md lists them.
export const WASI_LIBC_PERIODS = new Set([256, 499]);

export function nativeCases() {
  const libraries = process.env.TWOPOLE_NATIVE_LIBRARIES ?? `${root}build/release/lib`;
  const table = `${root}build/js/native-cases.json`;
  execFileSync("/usr/bin/python3", [fileURLToPath(new URL("./native_cases.py", import.meta.url)), libraries, table], {
    stdio: ["ignore", "inherit", "inherit"],
  });
  return JSON.parse(readFileSync(table, "utf8"));
}

export function floatsFromHex(words) {
  return new Float32Array(Uint32Array.from(words, (w) => parseInt(w, 16)).buffer);
}

export function bytesFromHex(text) {
  return Uint8Array.from(text.match(/../g) ?? [], (b) => parseInt(b, 16));
}

export function hexOfBytes(bytes) {
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

export function hexOfDouble(bytes, offset) {
  const view = new DataView(bytes.buffer, bytes.byteOffset);
  return view.getBigUint64(offset, true).toString(16).padStart(16, "0");
}

const isNanWord = (w) => (w & 0x7fffffff) > 0x7f800000;

// The first index where two binary32 arrays differ, or -1.  Every bit
// counts, with one exception: where the arithmetic itself makes a NaN out
// of NaNs, WebAssembly leaves its sign and payload open (as processors
// differ in it too), so two NaNs match there.  Where the library copies a
// value through (the seeds, a NaN skipped), the native output is the
// input's own bits, and then they must match exactly.
export function firstDifference(actual, expectedWords, inputWords) {
  const got = new Uint32Array(actual.buffer, actual.byteOffset, actual.length);
  const want = Uint32Array.from(expectedWords, (w) => parseInt(w, 16));
  const input = inputWords ? Uint32Array.from(inputWords, (w) => parseInt(w, 16)) : undefined;
  if (got.length !== want.length) return Math.min(got.length, want.length);
  for (let i = 0; i < got.length; ++i) {
    if (got[i] === want[i]) continue;
    const copied = input === undefined || input[i] === want[i];
    if (!copied && isNanWord(got[i]) && isNanWord(want[i])) continue;
    return i;
  }
  return -1;
}

export function describeDifference(actual, expectedWords, index) {
  const got = index < actual.length ? new Uint32Array(actual.buffer, actual.byteOffset, actual.length)[index] : undefined;
  return `length ${actual.length} vs ${expectedWords.length}; at index ${index}: ${got?.toString(16).padStart(8, "0")} vs ${expectedWords[index]}`;
}
