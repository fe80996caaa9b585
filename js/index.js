// twopole for JavaScript: the WebAssembly build of the library's own C++
// arithmetic, loaded and instantiated during import.
//
// Every filter result is computed inside twopole.wasm by the same source as
// the native modules; this file only checks arguments, moves samples and
// states in and out of the module's memory, and names things.  It holds no
// filter arithmetic of its own.

const STATE_SIZE = 64; // TWOPOLE_STATE_SIZE
const SAVED_SIZE = 64; // TWOPOLE_SAVED_SIZE
const INT32_MIN = -2147483648;
const INT32_MAX = 2147483647;

const ROUTINE_IDS = { Highpass: 1, SuperSmoother: 2 };
const ROUTINE_NAMES = { 1: "Highpass", 2: "SuperSmoother" };
const NAN_POLICIES = { propagate: 0, skip: 1 };
const NAN_NAMES = { 0: "propagate", 1: "skip" };

// TwoPoleLoad's results, as the fault a person can act on.
const LOAD_FAULTS = {
  1: "an unknown routine",
  2: "an unknown NaN policy",
  3: `not ${SAVED_SIZE} bytes long`,
  4: "not a saved twopole state (wrong tag)",
  5: "a saved layout version this module does not read",
  6: "a field no state can hold",
};

// ---------------------------------------------------------------------------
// Loading the module.

const moduleUrl = new URL("./twopole.wasm", import.meta.url);

async function moduleBytes() {
  // Node's fetch does not read file: URLs; browsers fetch over http(s).
  if (moduleUrl.protocol === "file:") {
    const { readFile } = await import("node:fs/promises");
    return readFile(moduleUrl);
  }
  const response = await fetch(moduleUrl);
  if (!response.ok) {
    throw new Error(`twopole: cannot load ${moduleUrl}: HTTP ${response.status}`);
  }
  return response.arrayBuffer();
}

// wasi-libc's getenv() reads the environment through these on first use (the
// continuing-filter module asks for an optional path override).  The module
// gets an empty environment; nothing else of WASI is imported.
let wasm;
const wasiImports = {
  environ_sizes_get(countPointer, sizePointer) {
    const view = new DataView(wasm.memory.buffer);
    view.setUint32(countPointer, 0, true);
    view.setUint32(sizePointer, 0, true);
    return 0;
  },
  environ_get() {
    return 0;
  },
  proc_exit(code) {
    throw new Error(`twopole: the WebAssembly module stopped (exit code ${code})`);
  },
};

const { instance } = await WebAssembly.instantiate(await moduleBytes(), {
  wasi_snapshot_preview1: wasiImports,
});
wasm = instance.exports;

if (wasm.TwoPoleStateSize() !== STATE_SIZE) {
  throw new Error("twopole: the WebAssembly module's state size does not match this loader");
}

// ---------------------------------------------------------------------------
// The module's memory.  Growing it detaches the old ArrayBuffer, so views are
// made afresh from memory.buffer after anything that may allocate.

let scratchPointer = 0;
let scratchSize = 0;

// One region of the module's memory, reused by every call: JavaScript runs
// one call at a time and nothing here calls back, so nothing else uses it
// meanwhile.  It only grows.
function scratch(bytes) {
  if (bytes > scratchSize) {
    if (scratchPointer !== 0) wasm.free(scratchPointer);
    scratchPointer = 0;
    scratchSize = 0;
    const size = Math.max(bytes, 4096);
    const pointer = size <= 0xffffffff ? wasm.malloc(size) >>> 0 : 0;
    if (pointer === 0) {
      throw new RangeError(`twopole: not enough WebAssembly memory for ${bytes} bytes`);
    }
    scratchPointer = pointer;
    scratchSize = size;
  }
  return scratchPointer;
}

const floats = () => new Float32Array(wasm.memory.buffer);
const bytes = () => new Uint8Array(wasm.memory.buffer);

// ---------------------------------------------------------------------------
// Arguments.

function checkSamples(value, name) {
  if (value instanceof Float32Array) return value;
  if (Array.isArray(value)) {
    for (let i = 0; i < value.length; ++i) {
      if (typeof value[i] !== "number") {
        throw new TypeError(`${name}[${i}] must be a number, not ${describe(value[i])}`);
      }
    }
    return value;
  }
  throw new TypeError(`${name} must be a Float32Array or an array of numbers, not ${describe(value)}`);
}

function checkCount(length, name) {
  if (length > INT32_MAX) {
    throw new RangeError(`${name} has ${length} samples; at most ${INT32_MAX} go in one call`);
  }
}

function checkPeriod(value, name) {
  if (typeof value !== "number") {
    throw new TypeError(`${name} must be a number, not ${describe(value)}`);
  }
  if (!Number.isInteger(value) || value < INT32_MIN || value > INT32_MAX) {
    throw new RangeError(`${name} must be an integer from ${INT32_MIN} to ${INT32_MAX}, not ${value}`);
  }
  return value;
}

function checkRoutine(value) {
  if (typeof value !== "string") {
    throw new TypeError(`routine must be "Highpass" or "SuperSmoother", not ${describe(value)}`);
  }
  if (!Object.hasOwn(ROUTINE_IDS, value)) {
    throw new RangeError(`routine must be "Highpass" or "SuperSmoother", not "${value}"`);
  }
  return ROUTINE_IDS[value];
}

function checkNanPolicy(options) {
  if (options === undefined) return NAN_POLICIES.propagate;
  if (options === null || typeof options !== "object") {
    throw new TypeError(`options must be an object, not ${describe(options)}`);
  }
  const nan = options.nan;
  if (nan === undefined) return NAN_POLICIES.propagate;
  if (typeof nan !== "string") {
    throw new TypeError(`options.nan must be "propagate" or "skip", not ${describe(nan)}`);
  }
  if (!Object.hasOwn(NAN_POLICIES, nan)) {
    throw new RangeError(`options.nan must be "propagate" or "skip", not "${nan}"`);
  }
  return NAN_POLICIES[nan];
}

function checkSample(value, name) {
  if (typeof value !== "number") {
    throw new TypeError(`${name} must be a number, not ${describe(value)}`);
  }
  return value;
}

function checkSavedBytes(value, name) {
  if (!(value instanceof Uint8Array)) {
    throw new TypeError(`${name} must be a Uint8Array, not ${describe(value)}`);
  }
  return value;
}

function describe(value) {
  if (value === null) return "null";
  if (Array.isArray(value)) return "an array";
  if (typeof value === "object") return value.constructor?.name ? `a ${value.constructor.name}` : "an object";
  if (typeof value === "string") return `the string "${value}"`;
  return `${typeof value} ${String(value)}`;
}

// ---------------------------------------------------------------------------
// The routines.

function runRoutine(routine, input, period) {
  checkSamples(input, "input");
  checkPeriod(period, "period");
  const count = input.length;
  checkCount(count, "input");
  // Separate input and output arrays: the routines' in-place result is not
  // the filter of the input.
  const inputPointer = scratch(8 * count);
  const outputPointer = inputPointer + 4 * count;
  floats().set(input, inputPointer >>> 2);
  routine(inputPointer, period, count, outputPointer);
  return floats().slice(outputPointer >>> 2, (outputPointer >>> 2) + count);
}

export function highpass(input, period) {
  return runRoutine(wasm.Highpass, input, period);
}

export function superSmoother(input, period) {
  return runRoutine(wasm.SuperSmoother, input, period);
}

// ---------------------------------------------------------------------------
// Continuing filters.  A state is plain data (copying its bytes copies the
// filter), so each object keeps its state's 64 bytes itself and lends them
// to the module for the length of a call: nothing in the module's memory
// outlives a call, and nothing needs freeing.

function fieldsOf(state, offset) {
  const view = new DataView(state.buffer, state.byteOffset + offset, STATE_SIZE);
  return {
    routine: ROUTINE_NAMES[view.getInt32(48, true)],
    period: view.getInt32(52, true),
    nan: NAN_NAMES[view.getInt32(56, true)],
    samples: view.getBigInt64(24, true),
  };
}

function startStates(routineId, periods, nanPolicy) {
  const states = new Uint8Array(STATE_SIZE * periods.length);
  const pointer = scratch(STATE_SIZE);
  for (let k = 0; k < periods.length; ++k) {
    wasm.TwoPoleStart(pointer, routineId, periods[k], nanPolicy);
    states.set(bytes().subarray(pointer, pointer + STATE_SIZE), k * STATE_SIZE);
  }
  return states;
}

function saveStates(states) {
  const stateCount = states.length / STATE_SIZE;
  const statePointer = scratch(STATE_SIZE + SAVED_SIZE);
  const savedPointer = statePointer + STATE_SIZE;
  const saved = new Uint8Array(SAVED_SIZE * stateCount);
  for (let k = 0; k < stateCount; ++k) {
    bytes().set(states.subarray(k * STATE_SIZE, (k + 1) * STATE_SIZE), statePointer);
    wasm.TwoPoleSave(statePointer, savedPointer);
    saved.set(bytes().subarray(savedPointer, savedPointer + SAVED_SIZE), k * SAVED_SIZE);
  }
  return saved;
}

function loadStates(saved, name) {
  const stateCount = saved.length / SAVED_SIZE;
  const statePointer = scratch(STATE_SIZE + SAVED_SIZE);
  const savedPointer = statePointer + STATE_SIZE;
  const states = new Uint8Array(STATE_SIZE * stateCount);
  for (let k = 0; k < stateCount; ++k) {
    bytes().set(saved.subarray(k * SAVED_SIZE, (k + 1) * SAVED_SIZE), savedPointer);
    const status = wasm.TwoPoleLoad(statePointer, savedPointer, SAVED_SIZE);
    if (status !== 0) {
      const where = stateCount > 1 ? `${name} (state ${k}, bytes ${k * SAVED_SIZE} to ${(k + 1) * SAVED_SIZE - 1})` : name;
      throw new RangeError(`${where} cannot be loaded: ${LOAD_FAULTS[status] ?? `error ${status}`}`);
    }
    states.set(bytes().subarray(statePointer, statePointer + STATE_SIZE), k * STATE_SIZE);
  }
  return states;
}

function peekStates(states, samples) {
  const stateCount = states.length / STATE_SIZE;
  const pointer = scratch(STATE_SIZE);
  const results = new Float32Array(stateCount);
  for (let k = 0; k < stateCount; ++k) {
    bytes().set(states.subarray(k * STATE_SIZE, (k + 1) * STATE_SIZE), pointer);
    results[k] = wasm.TwoPolePeek(pointer, typeof samples === "number" ? samples : samples[k]);
  }
  return results;
}

// Advances every state by `count` samples from the row-major block, in place
// in the module's memory (each state's output row is its own input row,
// which the module allows), and stores the states back.
function advanceStates(states, block, count) {
  const stateCount = states.length / STATE_SIZE;
  const statePointer = scratch(states.length + 4 * block.length);
  const samplePointer = statePointer + states.length;
  bytes().set(states, statePointer);
  floats().set(block, samplePointer >>> 2);
  if (stateCount === 1) {
    wasm.TwoPoleAdvance(statePointer, samplePointer, count, samplePointer);
  } else {
    wasm.TwoPoleAdvanceMany(statePointer, stateCount, samplePointer, count, count, samplePointer, count);
  }
  states.set(bytes().subarray(statePointer, statePointer + states.length));
  return floats().slice(samplePointer >>> 2, (samplePointer >>> 2) + block.length);
}

// Lets the static load() methods build an object around loaded states.
const fromStates = Symbol("fromStates");

export class Filter {
  #state;

  constructor(routine, period, options) {
    if (routine === fromStates) {
      this.#state = period;
      return;
    }
    const routineId = checkRoutine(routine);
    checkPeriod(period, "period");
    const nanPolicy = checkNanPolicy(options);
    this.#state = startStates(routineId, [period], nanPolicy);
  }

  get routine() {
    return fieldsOf(this.#state, 0).routine;
  }

  get period() {
    return fieldsOf(this.#state, 0).period;
  }

  get nan() {
    return fieldsOf(this.#state, 0).nan;
  }

  /** Samples taken so far (skipped NaNs not counted). */
  get samples() {
    return Number(fieldsOf(this.#state, 0).samples);
  }

  update(samples) {
    checkSamples(samples, "samples");
    checkCount(samples.length, "samples");
    return advanceStates(this.#state, samples, samples.length);
  }

  peek(sample) {
    checkSample(sample, "sample");
    return peekStates(this.#state, sample)[0];
  }

  save() {
    return saveStates(this.#state);
  }

  static load(bytes) {
    checkSavedBytes(bytes, "bytes");
    if (bytes.length !== SAVED_SIZE) {
      throw new RangeError(`bytes must be ${SAVED_SIZE} bytes long (one saved state), not ${bytes.length}`);
    }
    return new Filter(fromStates, loadStates(bytes, "bytes"));
  }
}

export class FilterBank {
  #states;

  constructor(routine, periods, options) {
    if (routine === fromStates) {
      this.#states = periods;
      return;
    }
    const routineId = checkRoutine(routine);
    if (!Array.isArray(periods) && !(periods instanceof Int32Array)) {
      throw new TypeError(`periods must be an array of integers or an Int32Array, not ${describe(periods)}`);
    }
    if (periods.length === 0) {
      throw new RangeError("periods must hold at least one period");
    }
    for (let k = 0; k < periods.length; ++k) checkPeriod(periods[k], `periods[${k}]`);
    const nanPolicy = checkNanPolicy(options);
    this.#states = startStates(routineId, periods, nanPolicy);
  }

  /** The number of filters. */
  get size() {
    return this.#states.length / STATE_SIZE;
  }

  get routines() {
    return this.#fields().map((f) => f.routine);
  }

  get periods() {
    return this.#fields().map((f) => f.period);
  }

  get nans() {
    return this.#fields().map((f) => f.nan);
  }

  #fields() {
    const fields = [];
    for (let offset = 0; offset < this.#states.length; offset += STATE_SIZE) {
      fields.push(fieldsOf(this.#states, offset));
    }
    return fields;
  }

  /**
   * One sample for each filter, or n × T samples row-major (filter k's T
   * samples at k*T); the outputs in the same layout.
   */
  update(block) {
    checkSamples(block, "block");
    const n = this.size;
    if (block.length % n !== 0) {
      throw new RangeError(
        `block must hold one sample for each of the ${n} filters, or ${n} × T samples; it holds ${block.length}`,
      );
    }
    const count = block.length / n;
    checkCount(count, "each row of block");
    return advanceStates(this.#states, block, count);
  }

  /**
   * What one more sample would give each filter: one number for all of
   * them, or one sample for each.  The filters are unchanged.
   */
  peek(samples) {
    if (typeof samples !== "number") {
      checkSamples(samples, "samples");
      if (samples.length !== this.size) {
        throw new RangeError(`samples must hold one sample for each of the ${this.size} filters, not ${samples.length}`);
      }
    }
    return peekStates(this.#states, samples);
  }

  /** Each filter's saved bytes, one after the other (64 bytes each). */
  save() {
    return saveStates(this.#states);
  }

  static load(bytes) {
    checkSavedBytes(bytes, "bytes");
    if (bytes.length === 0 || bytes.length % SAVED_SIZE !== 0) {
      throw new RangeError(`bytes must hold one or more saved states of ${SAVED_SIZE} bytes each, not ${bytes.length} bytes`);
    }
    return new FilterBank(fromStates, loadStates(bytes, "bytes"));
  }
}
