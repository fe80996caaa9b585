// Argument checks: each fault throws a TypeError (the wrong kind of value) or
// a RangeError (the right kind, a value outside what is allowed) naming the
// argument.  The messages are worded as the Python package's, which raises
// TypeError and ValueError for the same faults, so that one description of
// the API serves both.

const INT32_MIN = -2147483648;
const INT32_MAX = 2147483647;
const ROUTINE_IDS = { highpass: 1, supersmoother: 2 };
const NAN_POLICIES = { propagate: 0, skip: 1 };

// Typed arrays that hold numbers: converted to binary32 on the way into the
// module, each value rounded to the nearest float (as Python rounds any real
// dtype).  BigInt arrays are not numbers and are refused.
const NUMBER_ARRAYS = new Set([
  "Float32Array", "Float64Array", "Float16Array", "Int8Array", "Uint8Array", "Uint8ClampedArray",
  "Int16Array", "Uint16Array", "Int32Array", "Uint32Array",
]);
const INTEGER_ARRAYS = new Set(["Int8Array", "Uint8Array", "Uint8ClampedArray", "Int16Array", "Uint16Array", "Int32Array", "Uint32Array", "BigInt64Array", "BigUint64Array"]);

// The kind of a value, for messages: typeof for primitives, the class name
// for objects (Array, Float64Array, Object).
export function typeName(value) {
  if (value === null) return "null";
  if (typeof value === "object") return value.constructor?.name ?? "Object";
  return typeof value;
}

// A string as Python's repr() shows it: in single quotes (double when it
// holds a single quote and no double), with control characters escaped, so
// a message never carries raw control characters.
export function quoted(text) {
  const quote = text.includes("'") && !text.includes('"') ? '"' : "'";
  let body = "";
  for (const c of text) {
    const code = c.codePointAt(0);
    if (c === "\\") body += "\\\\";
    else if (c === quote) body += `\\${quote}`;
    else if (c === "\n") body += "\\n";
    else if (c === "\r") body += "\\r";
    else if (c === "\t") body += "\\t";
    else if (code < 0x20 || (code >= 0x7f && code < 0xa0)) body += `\\x${code.toString(16).padStart(2, "0")}`;
    else body += c;
  }
  return quote + body + quote;
}

const arrayKind = (value) => (ArrayBuffer.isView(value) ? Object.prototype.toString.call(value).slice(8, -1) : null);

/**
 * Samples: an array of numbers or a number typed array, returned as it is
 * (the caller copies it into the module, rounding to binary32).  `expected`
 * says what else the argument may be, for the message about a value that is
 * neither.
 */
export function checkSamples(value, name, expected) {
  if (Array.isArray(value)) {
    for (let i = 0; i < value.length; ++i) {
      if (typeof value[i] !== "number") {
        throw new TypeError(`${name}[${i}] must be a number, not ${typeName(value[i])}`);
      }
    }
    return value;
  }
  const kind = arrayKind(value);
  if (NUMBER_ARRAYS.has(kind)) return value;
  if (kind !== null && kind !== "DataView") throw new TypeError(`${name} must hold real numbers, not ${kind}`);
  if (typeof value === "number" && expected === undefined) {
    throw new RangeError(`${name} must have at least one dimension, not be a 0-d scalar`);
  }
  throw new TypeError(expected === undefined ? `${name} must hold real numbers, not ${typeName(value)}` : `${name} must be ${expected}, not ${typeName(value)}`);
}

/** One sample, for peek. */
export function checkSample(value, name) {
  if (typeof value !== "number") throw new TypeError(`${name} must be one real number, not ${typeName(value)}`);
  return value;
}

/** A period: any signed 32-bit integer, as a number or a BigInt. */
export function checkPeriod(value, name) {
  if (typeof value === "number" || typeof value === "bigint") {
    if (typeof value === "bigint" ? value >= INT32_MIN && value <= INT32_MAX : Number.isInteger(value) && value >= INT32_MIN && value <= INT32_MAX) {
      return Number(value);
    }
    throw new RangeError(`${name} must be a signed 32-bit integer (${INT32_MIN} to ${INT32_MAX}), not ${value}`);
  }
  throw new TypeError(`${name} must be an integer, not ${typeName(value)}`);
}

/**
 * One period or a sequence of them (an array, or an integer typed array):
 * [the periods as an array of numbers, whether a sequence was given].
 */
export function checkPeriods(value, name) {
  const kind = arrayKind(value);
  if (!Array.isArray(value) && (kind === null || kind === "DataView")) return [[checkPeriod(value, name)], false];
  if (value.length === 0) throw new RangeError(`${name}: the sequence of periods is empty`);
  if (kind !== null && !INTEGER_ARRAYS.has(kind)) throw new TypeError(`${name}: the periods must be integers, not ${kind}`);
  return [Array.from(value, (period) => checkPeriod(period, `${name}: each period`)), true];
}

/** 'Highpass' or 'SuperSmoother' in any letter case: the routine's number. */
export function checkRoutine(value) {
  if (typeof value !== "string") {
    throw new TypeError(`routine must be 'Highpass' or 'SuperSmoother', not ${typeName(value)}`);
  }
  const key = value.toLowerCase();
  if (!Object.hasOwn(ROUTINE_IDS, key)) {
    throw new RangeError(`routine must be 'Highpass' or 'SuperSmoother' (any letter case), not ${quoted(value)}`);
  }
  return ROUTINE_IDS[key];
}

/** The options object's NaN policy: 0 propagate (the default), 1 skip. */
export function checkNanPolicy(options) {
  if (options === undefined) return NAN_POLICIES.propagate;
  if (options === null || typeof options !== "object") {
    throw new TypeError(`options must be an object such as { nan: 'skip' }, not ${typeName(options)}`);
  }
  const nan = options.nan;
  if (nan === undefined) return NAN_POLICIES.propagate;
  if (typeof nan !== "string") throw new TypeError(`nan must be 'propagate' or 'skip', not ${typeName(nan)}`);
  if (!Object.hasOwn(NAN_POLICIES, nan)) throw new RangeError(`nan must be 'propagate' or 'skip', not ${quoted(nan)}`);
  return NAN_POLICIES[nan];
}

export function checkSavedBytes(value, name) {
  if (!(value instanceof Uint8Array)) throw new TypeError(`${name} must be a Uint8Array, not ${typeName(value)}`);
  return value;
}

/** A warm-up's tolerance: a real number between 0 and 1, both excluded. */
export function checkTolerance(value, name) {
  if (typeof value !== "number") throw new TypeError(`${name} must be a real number, not ${typeName(value)}`);
  if (!(value > 0 && value < 1)) throw new RangeError(`${name} must be between 0 and 1 (both excluded), not ${value}`);
  return value;
}
