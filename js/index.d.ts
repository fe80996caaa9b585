// twopole: bit-exact Highpass and SuperSmoother filters, computed by the
// library's own arithmetic compiled to WebAssembly.  The module is compiled
// and instantiated during import; see `ready`.

/**
 * Samples, oldest first: an array of numbers or any number typed array
 * (Float32Array, Float64Array, Int32Array, ...).  Each value is rounded to
 * the nearest binary32 on the way in.  BigInt arrays are refused.
 */
export type Samples =
  | Float32Array
  | Float64Array
  | Int8Array
  | Uint8Array
  | Uint8ClampedArray
  | Int16Array
  | Uint16Array
  | Int32Array
  | Uint32Array
  | readonly number[];

/** Periods: any signed 32-bit integers, as an array or an integer typed array. */
export type Periods = readonly (number | bigint)[] | Int8Array | Uint8Array | Int16Array | Uint16Array | Int32Array | Uint32Array;

/** The routine's name, in any letter case ("highpass" is "Highpass"). */
export type Routine = "Highpass" | "SuperSmoother" | (string & {});

/**
 * What a NaN input does: "propagate" (the default) lets it into the
 * arithmetic, so every later output is NaN; "skip" gives that NaN as its
 * output and leaves the filter untouched.
 *
 * Every output that is not a NaN is the same bits on every path.  A NaN
 * that the arithmetic makes (a NaN input under "propagate", infinities of
 * both signs) may have either sign and any payload on any path: test it
 * with Number.isNaN, not by its bits.  A copied NaN keeps its bits:
 * SuperSmoother's seeds, and each sample that "skip" skips.
 */
export type NanPolicy = "propagate" | "skip";

export interface FilterOptions {
  nan?: NanPolicy;
}

/**
 * Settles when the WebAssembly module is ready.  In Node and every current
 * browser it is ready when the import has run, and this promise is already
 * resolved; an engine that refuses to compile synchronously compiles in the
 * background, and calls before then throw.  `await ready` is always safe.
 */
export const ready: Promise<void>;

/**
 * The SIMD path that the module's many-states calls take: "simd128", the
 * WebAssembly module's 128-bit lanes.
 */
export function lanes(): string;

/**
 * Highpass over the whole series: removes level and trend, keeps the swings
 * shorter than `period` samples.  `period` is any signed 32-bit integer;
 * an array of periods is a sweep, one Float32Array per period, computed in
 * one pass over the data.  Under the default { nan: "propagate" }, a NaN
 * sample that makes every later output NaN gives one warning a call (a
 * TwoPoleWarning process warning in Node, console.warn elsewhere).
 * @throws TypeError for a value of the wrong kind (a string, a BigInt64Array)
 * @throws RangeError for a value outside what is allowed (period 10.5)
 */
export function highpass(x: Samples, period: number | bigint, options?: FilterOptions): Float32Array;
export function highpass(x: Samples, periods: Periods, options?: FilterOptions): Float32Array[];

/**
 * SuperSmoother over the whole series: keeps the swings longer than
 * `period` samples, with unit gain at zero frequency.  An array of periods
 * is a sweep, as for highpass; a NaN that blanks the rest warns, as there.
 */
export function superSmoother(x: Samples, period: number | bigint, options?: FilterOptions): Float32Array;
export function superSmoother(x: Samples, periods: Periods, options?: FilterOptions): Float32Array[];

/**
 * The number of leading outputs that may still carry more than `tol` of
 * the start-up transient (what the seeds got wrong): drop that many, and
 * each output left differs from that of a run started earlier by at most
 * `tol` times the difference at the start.  Both routines share their
 * poles, and so the count; it is at least 2 and grows with the period and
 * as `tol` shrinks (42 for period 20 at the default 1e-3).
 * @param period a positive signed 32-bit integer
 * @param tol a number between 0 and 1, both excluded (default 1e-3)
 * @throws TypeError for a value of the wrong kind (a string tol)
 * @throws RangeError for a period of 0 or below, or a tol outside (0, 1)
 */
export function warmup(routine: Routine, period: number | bigint, tol?: number): number;

/**
 * One filter that continues: a series fed in pieces, split anywhere, gives
 * bit for bit what one call of the routine gives on the whole series.
 */
export class Filter {
  constructor(routine: Routine, period: number | bigint, options?: FilterOptions);

  readonly routine: "Highpass" | "SuperSmoother";
  readonly period: number;
  readonly nan: NanPolicy;
  /** Samples taken so far (skipped NaNs not counted). */
  readonly samples: number;

  /** Takes one sample and returns its output. */
  update(values: number): number;
  /** Takes more samples and returns their outputs. */
  update(values: Samples): Float32Array;

  /** The output that one more sample would give; the filter is unchanged. */
  peek(value: number): number;

  /** The state's 64 saved bytes, the same layout as the C module's. */
  save(): Uint8Array;

  /**
   * A filter from 64 saved bytes (saved here, by the C module, or through
   * any of its hosts).
   * @throws RangeError for bytes that are not exactly one saved state
   */
  static load(bytes: Uint8Array): Filter;
}

/** Many filters advanced at once, one period each. */
export class FilterBank {
  constructor(routine: Routine, periods: Periods, options?: FilterOptions);

  /** The number of filters, n. */
  readonly size: number;
  /** Each filter's routine: a bank loaded from saved bytes may mix them. */
  readonly routines: ("Highpass" | "SuperSmoother")[];
  readonly periods: number[];
  readonly nans: NanPolicy[];

  /**
   * `block` is one number (the same sample for every filter), one sample
   * for each filter, or n × T samples row-major (filter k's T samples from
   * index k*T); the outputs come as n or n × T values in the same layout.
   */
  update(block: number | Samples): Float32Array;

  /** The outputs that update(block) would give; the filters are unchanged. */
  peek(block: number | Samples): Float32Array;

  /** Each filter's 64 saved bytes, one after the other. */
  save(): Uint8Array;

  /**
   * A bank from one or more saved states, 64 bytes each.
   * @throws RangeError for a length that is not a whole, positive number of states, or a damaged state
   */
  static load(bytes: Uint8Array): FilterBank;
}
