// The package's API over the WebAssembly build of the library's own C++
// arithmetic.  The entry points (index.js for Node, browser.js for browsers
// and bundlers) differ only in where they get the module's bytes; they hand
// the compiled module to useModule() and re-export what is here.
//
// Every filter result is computed inside the module by the same source as
// the native modules; this file only checks arguments, moves samples and
// states in and out of the module's memory, and names things.  It holds no
// filter arithmetic of its own.
import {
  checkNanPolicy, checkPeriod, checkPeriods, checkRoutine, checkSample, checkSamples, checkSavedBytes, checkTolerance,
} from "./checks.js";

const STATE_SIZE = 64; // TWOPOLE_STATE_SIZE
const SAVED_SIZE = 64; // TWOPOLE_SAVED_SIZE
const INT32_MAX = 2147483647;

const ROUTINE_NAMES = { 1: "Highpass", 2: "SuperSmoother" };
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
// The module.  Instantiated once, synchronously where the engine allows it
// (Node, and every current browser for a module of this size), so that the
// functions work as soon as the import has run and no top-level await is
// needed: a bundler may wrap this file as CommonJS.  Where an engine refuses
// to compile synchronously, the entry point compiles in the background and
// `ready` settles when it is done.

let wasm = null;
let loadFailure = null;

// wasi-libc's getenv() reads the environment through these on first use (the
// continuing-filter module asks for an optional path override).  The module
// gets an empty environment; nothing else of WASI is imported.
const imports = {
  wasi_snapshot_preview1: {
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
  },
};

function adopt(instance) {
  const exports = instance.exports;
  if (exports.TwoPoleStateSize() !== STATE_SIZE) {
    throw new Error("twopole: the WebAssembly module's state size does not match this loader");
  }
  wasm = exports;
}

/**
 * Instantiates the module from its bytes: at once where the engine compiles
 * synchronously, else in the background.  Returns the promise that settles
 * when the module is ready (rejects, with the reason, when it cannot be).
 */
export function useModule(bytes) {
  let module;
  try {
    module = new WebAssembly.Module(bytes);
  } catch (error) {
    // Some engines refuse synchronous compilation on a page's main thread
    // (a RangeError); anything else is a damaged module.
    if (!(error instanceof RangeError)) throw error;
    return WebAssembly.instantiate(bytes, imports).then(
      ({ instance }) => adopt(instance),
      (failure) => {
        loadFailure = failure;
        throw failure;
      },
    );
  }
  adopt(new WebAssembly.Instance(module, imports));
  return Promise.resolve();
}

function module() {
  if (wasm !== null) return wasm;
  if (loadFailure !== null) throw new Error(`twopole: the WebAssembly module could not be loaded: ${loadFailure.message}`);
  throw new Error("twopole: the WebAssembly module is still loading; await twopole's `ready` before the first call");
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
  const m = module();
  if (bytes > scratchSize) {
    if (scratchPointer !== 0) m.free(scratchPointer);
    scratchPointer = 0;
    scratchSize = 0;
    const size = Math.max(bytes, 4096);
    const pointer = size <= 0xffffffff ? m.malloc(size) >>> 0 : 0;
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
// The routines, for one period or a sweep of periods.

function checkSeries(x) {
  const series = checkSamples(x, "x");
  if (series.length > INT32_MAX) {
    throw new RangeError(`x has ${series.length} samples; the library takes at most ${INT32_MAX} a series`);
  }
  return series;
}

// One period under the default policy is the routine itself.  The skip
// policy and sweeps go through fresh continuing states, which give each the
// routine's bits on its own series; a sweep feeds every state the same
// series (input stride 0), so the data is read in one pass.
function runRoutine(routineId, name, x, period, options) {
  const series = checkSeries(x);
  const [periods, sweep] = checkPeriods(period, "period");
  const nanPolicy = checkNanPolicy(options);
  const count = series.length;
  const m = module();
  if (!sweep && nanPolicy === 0) {
    // Separate input and output arrays: the routines' in-place result is not
    // the filter of the input.
    const inputPointer = scratch(8 * count);
    const outputPointer = inputPointer + 4 * count;
    floats().set(series, inputPointer >>> 2);
    m[name](inputPointer, periods[0], count, outputPointer);
    const result = floats().slice(outputPointer >>> 2, (outputPointer >>> 2) + count);
    warnIfPoisoned(name === "Highpass" ? "highpass" : "superSmoother", series, [result]);
    return result;
  }
  const n = periods.length;
  const statePointer = scratch(STATE_SIZE * n + 4 * count * (n + 1));
  const inputPointer = statePointer + STATE_SIZE * n;
  const outputPointer = inputPointer + 4 * count;
  for (let k = 0; k < n; ++k) m.TwoPoleStart(statePointer + k * STATE_SIZE, routineId, periods[k], nanPolicy);
  floats().set(series, inputPointer >>> 2);
  if (count > 0) m.TwoPoleAdvanceMany(statePointer, n, inputPointer, 0, count, outputPointer, count);
  const out = floats();
  const results = periods.map((_, k) => out.slice((outputPointer >>> 2) + k * count, (outputPointer >>> 2) + (k + 1) * count));
  if (nanPolicy === 0) warnIfPoisoned(name === "Highpass" ? "highpass" : "superSmoother", series, results);
  return sweep ? results : results[0];
}

// Under the default policy, a NaN sample that makes every later output of
// the series NaN gets one warning a call, naming the sample and the skip
// policy: the routines define that NaN, but a missing day in a price file
// should not blank the rest of the series without a word.  Where it goes
// is the entry point's to say (Node's process warnings, a browser's
// console); the outputs are the same either way.
let warn = (message) => globalThis.console?.warn(message);

export function useWarnings(sink) {
  warn = sink;
}

function warnIfPoisoned(fn, series, results) {
  const count = series.length;
  if (count === 0 || !results.some((r) => Number.isNaN(r[count - 1]))) return;
  const first = series.findIndex(Number.isNaN);
  const start = Math.max(first, 2); // the first two outputs are seeds, not steps
  if (first < 0 || start >= count) return;
  if (!results.some((r) => r.subarray(start).every(Number.isNaN))) return;
  warn(`${fn}: x[${first}] is NaN, and under the default { nan: 'propagate' } every later output (from index ${start} on) is NaN; pass { nan: 'skip' } to filter past missing samples`);
}

export function highpass(x, period, options) {
  return runRoutine(1, "Highpass", x, period, options);
}

export function superSmoother(x, period, options) {
  return runRoutine(2, "SuperSmoother", x, period, options);
}

// The SIMD path that the module's many-states calls take ("simd128"): a C
// string in the module's memory, ASCII.
export function lanes() {
  const m = module();
  const bytes = new Uint8Array(m.memory.buffer, m.TwoPoleLanes());
  return String.fromCharCode(...bytes.subarray(0, bytes.indexOf(0)));
}

// ---------------------------------------------------------------------------
// The warm-up: how many leading outputs may still carry more than `tol` of
// the start-up.  The count is the module's own (TwoPoleWarmup, derived in
// docs/warmup.md), the one definition that the native modules, the Python
// package and the tool share; here the arguments are only checked.

export function warmup(routine, period, tol = 1e-3) {
  const routineId = checkRoutine(routine);
  const p = checkPeriod(period, "period");
  if (p <= 0) {
    throw new RangeError(`period must be positive for a warm-up, not ${p}: period 0 gives NaN from the third output on, and a negative period's start-up never dies away`);
  }
  checkTolerance(tol, "tol");
  // An int64 result comes out of WebAssembly as a BigInt; every count
  // (at most about 3.7e11) is a safe integer.
  const count = Number(module().TwoPoleWarmup(routineId, p, Number(tol)));
  if (count < 0) throw new Error(`twopole: TwoPoleWarmup refused checked arguments (${routineId}, ${p}, ${tol})`);
  return count;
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

function peekOne(state, sample) {
  const pointer = scratch(STATE_SIZE);
  bytes().set(state, pointer);
  return wasm.TwoPolePeek(pointer, sample);
}

// Advances every state by `count` samples from the row-major block, in place
// in the module's memory (each state's output row is its own input row,
// which the module allows).  The states are stored back unless `keep` is
// false, which is how a bank peeks at a whole block.
function advanceStates(states, block, count, keep = true) {
  const stateCount = states.length / STATE_SIZE;
  const statePointer = scratch(states.length + 4 * stateCount * count);
  const samplePointer = statePointer + states.length;
  bytes().set(states, statePointer);
  if (typeof block === "number") {
    floats().fill(block, samplePointer >>> 2, (samplePointer >>> 2) + stateCount);
  } else {
    floats().set(block, samplePointer >>> 2);
  }
  if (stateCount === 1) {
    wasm.TwoPoleAdvance(statePointer, samplePointer, count, samplePointer);
  } else {
    wasm.TwoPoleAdvanceMany(statePointer, stateCount, samplePointer, count, count, samplePointer, count);
  }
  if (keep) states.set(bytes().subarray(statePointer, statePointer + states.length));
  return floats().slice(samplePointer >>> 2, (samplePointer >>> 2) + stateCount * count);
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
    const checkedPeriod = checkPeriod(period, "period");
    const nanPolicy = checkNanPolicy(options);
    this.#state = startStates(routineId, [checkedPeriod], nanPolicy);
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

  /** One sample gives its output, a number; an array gives a Float32Array. */
  update(values) {
    if (typeof values === "number") return advanceStates(this.#state, values, 1)[0];
    const samples = checkSamples(values, "values", "a real number or a 1-D array");
    if (samples.length > INT32_MAX) throw new RangeError(`values: at most ${INT32_MAX} samples an update`);
    return advanceStates(this.#state, samples, samples.length);
  }

  peek(value) {
    return peekOne(this.#state, checkSample(value, "value"));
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
    const [checked, sequence] = checkPeriods(periods, "periods");
    if (!sequence) throw new TypeError("periods must be a 1-D sequence of integers, one for each filter");
    const nanPolicy = checkNanPolicy(options);
    this.#states = startStates(routineId, checked, nanPolicy);
  }

  /** The number of filters. */
  get size() {
    return this.#states.length / STATE_SIZE;
  }

  /** One routine for each filter: a loaded bank may mix them. */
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

  // One number (the same sample for every filter), one sample for each
  // filter, or n × T samples row-major: the samples a filter, T.
  #steps(block) {
    const n = this.size;
    if (typeof block === "number") return [block, 1];
    const samples = checkSamples(block, "block", "a real number or an array of n or n × T samples");
    if (samples.length % n !== 0) {
      throw new RangeError(`block must have length ${n} or ${n} × T for ${n} filters, not ${samples.length}`);
    }
    const count = samples.length / n;
    if (count > INT32_MAX) throw new RangeError(`block: at most ${INT32_MAX} samples a filter an update`);
    return [samples, count];
  }

  /**
   * One sample for each filter (or one number for all of them), or n × T
   * samples row-major (filter k's T samples at k*T); the outputs in the
   * layout of n × T.
   */
  update(block) {
    const [samples, count] = this.#steps(block);
    return advanceStates(this.#states, samples, count);
  }

  /** The outputs that update(block) would give; the filters are unchanged. */
  peek(block) {
    const [samples, count] = this.#steps(block);
    return advanceStates(this.#states, samples, count, false);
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
