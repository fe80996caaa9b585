// twopole: bit-exact Highpass and SuperSmoother filters, computed by the
// library's own arithmetic compiled to WebAssembly.  Importing the module
// loads and instantiates twopole.wasm (beside this file).

/** Samples, oldest first.  Numbers are rounded to binary32 on the way in. */
export type Samples = Float32Array | readonly number[];

export type Routine = "Highpass" | "SuperSmoother";

/**
 * What a NaN input does: "propagate" (the default) lets it into the
 * arithmetic, so every later output is NaN; "skip" gives that NaN as its
 * output and leaves the filter untouched.
 */
export type NanPolicy = "propagate" | "skip";

export interface FilterOptions {
  nan?: NanPolicy;
}

/**
 * Highpass over the whole series: removes level and trend, keeps the swings
 * shorter than `period` samples.  `period` is any 32-bit integer.
 * @throws TypeError for an input that is not a Float32Array or an array of numbers
 * @throws RangeError for a period that is not a 32-bit integer
 */
export function highpass(input: Samples, period: number): Float32Array;

/**
 * SuperSmoother over the whole series: keeps the swings longer than
 * `period` samples, with unit gain at zero frequency.
 */
export function superSmoother(input: Samples, period: number): Float32Array;

/**
 * One filter that continues: a series fed in pieces, split anywhere, gives
 * bit for bit what one call of the routine gives on the whole series.
 */
export class Filter {
  constructor(routine: Routine, period: number, options?: FilterOptions);

  readonly routine: Routine;
  readonly period: number;
  readonly nan: NanPolicy;
  /** Samples taken so far (skipped NaNs not counted). */
  readonly samples: number;

  /** Takes more samples and returns their outputs. */
  update(samples: Samples): Float32Array;

  /** The output that one more sample would give; the filter is unchanged. */
  peek(sample: number): number;

  /** The state's 64 saved bytes, the same layout as the C module's. */
  save(): Uint8Array;

  /**
   * A filter from 64 saved bytes (saved here, by the C module, or through
   * any of its hosts).
   * @throws RangeError for bytes that are not a saved state
   */
  static load(bytes: Uint8Array): Filter;
}

/** Many filters advanced at once: one routine, one period each. */
export class FilterBank {
  constructor(routine: Routine, periods: readonly number[] | Int32Array, options?: FilterOptions);

  /** The number of filters, n. */
  readonly size: number;
  readonly routines: Routine[];
  readonly periods: number[];
  readonly nans: NanPolicy[];

  /**
   * `block` holds one sample for each filter, or n × T samples row-major
   * (filter k's T samples from index k*T); the outputs come in the same
   * layout.
   */
  update(block: Samples): Float32Array;

  /**
   * What one more sample would give each filter: one number for all of
   * them, or one sample for each.  The filters are unchanged.
   */
  peek(samples: number | Samples): Float32Array;

  /** Each filter's 64 saved bytes, one after the other. */
  save(): Uint8Array;

  /** A bank from one or more saved states, 64 bytes each. */
  static load(bytes: Uint8Array): FilterBank;
}
