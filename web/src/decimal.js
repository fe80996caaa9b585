// Decimal text to binary32, rounded once to the nearest (ties to even), as
// the command-line tool reads a field.  Number() then Math.fround() rounds
// twice, through binary64, and that differs from one rounding when the text
// lies just beside a point halfway between two floats: binary64 rounds it
// onto the halfway point, and the second rounding then goes to the even
// neighbour, which may be the farther one.  Only then is the text compared
// with the halfway point exactly, in integers.

const bits32 = new Uint32Array(1);
const float32 = new Float32Array(bits32.buffer);

// The float next to f, one step away from zero if `away`, else toward it.
function neighbour(f, away) {
  float32[0] = f;
  bits32[0] += away ? 1 : -1;
  return float32[0];
}

// |x| as digits × 10^exponent, from text that is a plain decimal number.
function decimalParts(text) {
  const [, mantissa, exponent = "0"] = text.replace(/^[+-]/, "").match(/^([^eE]*)(?:[eE]([+-]?\d+))?$/);
  const [whole, fraction = ""] = mantissa.split(".");
  return { digits: BigInt(`${whole}${fraction}` || "0"), exponent: Number(exponent) - fraction.length };
}

// |d| as an integer × 2^exponent, exactly.
function binaryParts(d) {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, Math.abs(d));
  const word = view.getBigUint64(0);
  const biased = Number(word >> 52n);
  const fraction = word & ((1n << 52n) - 1n);
  return biased === 0 ? { digits: fraction, exponent: -1074 } : { digits: fraction | (1n << 52n), exponent: biased - 1075 };
}

// The sign of |x| - |d|, for decimal text x and a finite binary64 d.
function compareMagnitudes(text, d) {
  const x = decimalParts(text);
  const b = binaryParts(d);
  let left = x.digits;
  let right = b.digits;
  if (x.exponent >= 0) left *= 10n ** BigInt(x.exponent);
  else right *= 10n ** BigInt(-x.exponent);
  if (b.exponent >= 0) right *= 2n ** BigInt(b.exponent);
  else left *= 2n ** BigInt(-b.exponent);
  return left > right ? 1 : left < right ? -1 : 0;
}

/**
 * The binary32 nearest to the plain decimal `text` (digits, an optional
 * point and exponent, an optional sign), as a number; ±Infinity beyond the
 * binary32 range.
 */
export function binary32(text) {
  const d = Number(text);
  const f = Math.fround(d);
  if (f === d || Number.isNaN(d) || !Number.isFinite(d)) return f;
  const away = Math.abs(d) > Math.abs(f);
  const other = neighbour(f, away);
  // Infinity stands for 2^128 here: the largest float and 2^128 have a
  // halfway point as well, above which a decimal rounds to infinity.
  const finite = (v) => (Number.isFinite(v) ? v : Math.sign(v) * 2 ** 128);
  if (finite(f) / 2 + finite(other) / 2 !== d) return f; // not on a halfway point: one rounding
  const side = compareMagnitudes(text, d);
  if (side === 0) return f; // a true tie, to even as fround chose
  return (side > 0) === away ? other : f;
}
