// The amplitude response, measured by running the library on long cosine
// waves, as the README's figure is: the filter itself gives every number,
// and the page only fits the amplitude of what comes out.

// Cycle lengths from 2 samples (the shortest there is) to 400, evenly on a
// log scale.
export const CYCLE_LENGTHS = Array.from({ length: 72 }, (_, j) => 2 * 200 ** (j / 71));

// Amplitude of `filter`'s output for a unit cosine of each cycle length:
// enough samples for the poles to settle (their decay is exp(-4.44/period)
// a sample), then a least-squares fit of a·cos + b·sin over ten cycles.
export function amplitudeResponse(filter, period) {
  return CYCLE_LENGTHS.map((cycle) => {
    const settle = Math.max(12 * Math.abs(period), 200);
    const window = Math.ceil(10 * cycle);
    const input = Float32Array.from({ length: settle + window }, (_, i) => Math.cos((2 * Math.PI * i) / cycle));
    const output = filter(input);
    let cc = 0, cs = 0, ss = 0, yc = 0, ys = 0;
    for (let i = settle; i < input.length; ++i) {
      const c = Math.cos((2 * Math.PI * i) / cycle);
      const s = Math.sin((2 * Math.PI * i) / cycle);
      cc += c * c;
      cs += c * s;
      ss += s * s;
      yc += output[i] * c;
      ys += output[i] * s;
    }
    const det = cc * ss - cs * cs;
    // At a cycle of 2 samples the sine is zero at every sample.
    if (Math.abs(det) < 1e-9 * cc * cc) return Math.abs(yc / cc);
    const a = (yc * ss - ys * cs) / det;
    const b = (ys * cc - yc * cs) / det;
    return Math.hypot(a, b);
  });
}
