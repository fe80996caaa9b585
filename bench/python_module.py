"""Times the Python module's paths: sweeps, a (T, N) panel along axis 0,
2-D arrays, threads, the live bank and the plain 1-D call, against the 1-D
call, a numba loop of the same arithmetic and scipy.signal.lfilter.

    /usr/bin/python3 bench/python_module.py [--quick]

The module is the source tree's (python/), with the libraries it finds
there (TWOPOLE_LIBRARY and TWOPOLE_STREAM_LIBRARY choose others).  The numba
loop (Debian's python3-numba) is what a user writes by hand: time outer,
series inner, every binary64 operation of the routines in their order, with
the library's own coefficients; its bits are checked against the module's
before it is timed.  lfilter runs the same coefficients in float64 without
rounding to binary32 at each step, so its results differ in the last bits:
its rows compare speed only.  "TwoPoleAdvanceColumns alone" is the kernel
called directly, the floor under what the Python layer adds.  Each figure
is the best of several repeats; "all cores" is threads=None.
"""
import itertools
import math
import sys
import timeit
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "python"))
import twopole  # noqa: E402
from twopole import _native, _threads  # noqa: E402


def lfilter_coefficients(routine, period):
    # Computed as the library computes them (for lfilter only).
    decay = math.exp((-1.414 * 3.14159) / period)
    angle = ((1.414 * 180.0) / period) * (3.1415926535 / 180.0)
    feedback1 = (2.0 * decay) * math.cos(angle)
    feedback2 = (-decay) * decay
    if routine == "Highpass":
        gain = ((1.0 + feedback1) - feedback2) / 4.0
        return [gain, -2.0 * gain, gain], [1.0, -feedback1, -feedback2]
    gain = (1.0 - feedback1) - feedback2
    return [gain / 2.0, gain / 2.0], [1.0, -feedback1, -feedback2]


def numba_loops():
    """The hand-written loops over a (T, N) C-order panel, one column a
    series, or None without numba."""
    try:
        import numba
    except ImportError:
        return None

    @numba.njit(cache=False)
    def highpass_columns(x, gain, feedback1, feedback2, out):
        steps, series = x.shape
        for t in range(min(steps, 2)):
            for k in range(series):
                out[t, k] = np.float32(0.0)
        for t in range(2, steps):
            for k in range(series):
                difference = (np.float64(x[t, k]) - np.float64(x[t - 1, k]) * 2.0) + np.float64(x[t - 2, k])
                value = difference * gain + np.float64(out[t - 1, k]) * feedback1
                out[t, k] = np.float32(value + np.float64(out[t - 2, k]) * feedback2)

    @numba.njit(cache=False)
    def super_smoother_columns(x, gain, feedback1, feedback2, out):
        steps, series = x.shape
        for t in range(min(steps, 2)):
            for k in range(series):
                out[t, k] = x[t, k]
        for t in range(2, steps):
            for k in range(series):
                pair = np.float32(x[t, k] + x[t - 1, k])
                value = (np.float64(pair) * gain) / 2.0 + np.float64(out[t - 1, k]) * feedback1
                out[t, k] = np.float32(value + np.float64(out[t - 2, k]) * feedback2)

    return {"Highpass": highpass_columns, "SuperSmoother": super_smoother_columns}


def coefficients(routine, period):
    """The library's own gain and feedbacks, from a fresh state."""
    state = _native.started(1 if routine == "Highpass" else 2, np.array([period], dtype=np.int32), 0)[0]
    return float(state["gain"]), float(state["feedback1"]), float(state["feedback2"])


def best(call, repeat=5, number=1):
    call()  # warm up: libraries loaded, threads started
    return min(timeit.repeat(call, number=number, repeat=repeat)) / number


def prices(shape, seed=42):
    rng = np.random.default_rng(seed)
    return (100.0 * np.cumprod(1.0 + rng.normal(0.0, 0.01, shape), axis=-1)).astype(np.float32)


def row(label, seconds, versus=None, versus_label=""):
    ratio = f"  {versus / seconds:6.2f}x faster than {versus_label}" if versus else ""
    unit, scale = ("us", 1e6) if seconds < 1e-3 else ("ms", 1e3)
    print(f"  {label:<58} {seconds * scale:10.2f} {unit}{ratio}")


def per_sample(label, seconds, samples, versus=None, versus_label=""):
    ratio = f"  {versus / seconds:6.2f}x {versus_label}" if versus else ""
    print(f"  {label:<58} {seconds * 1e3:9.2f} ms {seconds / samples * 1e9:6.3f} ns/sample{ratio}")


def main():
    quick = "--quick" in sys.argv
    repeat = 1 if quick else 5
    print(f"numpy {np.__version__}, {_threads.cores()} cores; library {twopole.library_path()}")
    from scipy.signal import lfilter

    # 1. A sweep of 100 periods over 100,000 samples.
    count = 10_000 if quick else 100_000
    series = prices(count)
    periods = list(range(5, 105))
    reused = np.empty((len(periods), count), dtype=np.float32)
    loop = best(lambda: [twopole.highpass(series, p) for p in periods], repeat)
    one = best(lambda: twopole.highpass(series, periods, threads=1), repeat)
    into = best(lambda: twopole.highpass(series, periods, threads=1, out=reused), repeat)
    every = best(lambda: twopole.highpass(series, periods, out=reused), repeat)
    print(f"1. Highpass, a sweep of {len(periods)} periods over {count:,} samples")
    row("100 calls of the 1-D function", loop)
    row("one sweep call, threads=1, a new result", one, loop, "the 100 calls")
    row("one sweep call, threads=1, out= reused", into, loop, "the 100 calls")
    row("one sweep call, all cores, out= reused", every, into, "threads=1")

    # 2. A (T, N) panel in C order, one column a symbol, along axis 0.
    loops = numba_loops()
    steps, symbols = (1000, 200) if quick else (10_000, 1000)
    panel = prices((symbols, steps)).T.copy()      # C order: row t holds bar t of every symbol
    panel64 = panel.astype(np.float64)
    samples = panel.size
    reused = np.empty_like(panel)
    print(f"2. a ({steps:,}, {symbols:,}) C-order panel, axis=0 (one column a series), period 20")
    for name, function in (("SuperSmoother", twopole.super_smoother), ("Highpass", twopole.highpass)):
        print(f"  {name}")
        theirs = None
        if loops is not None:
            ours = np.empty_like(panel)
            loops[name](panel, *coefficients(name, 20), ours)
            same = np.array_equal(ours.view(np.uint32), function(panel, 20, axis=0).view(np.uint32))
            theirs = best(lambda: loops[name](panel, *coefficients(name, 20), reused), repeat)
            per_sample(f"numba loop (time outer), {'the same bits' if same else 'BITS DIFFER'}", theirs, samples)
        else:
            print("  (numba not installed: /usr/bin/python3 needs python3-numba)")
        b, a = lfilter_coefficients(name, 20)
        per_sample("scipy.signal.lfilter, float64, axis=0", best(lambda: lfilter(b, a, panel64, axis=0), repeat),
                   samples)
        fresh = _native.started(1 if name == "Highpass" else 2, np.full(symbols, 20, dtype=np.int32), 0)
        stream = _native.stream()

        def kernel_alone():
            states = fresh.copy()
            stream.TwoPoleAdvanceColumns(states.ctypes.data, symbols, panel.ctypes.data, symbols, steps,
                                         reused.ctypes.data, symbols)

        per_sample("TwoPoleAdvanceColumns alone (ctypes), out reused", best(kernel_alone, repeat), samples,
                   theirs, "the numba loop" if theirs else "")
        one = best(lambda: function(panel, 20, axis=0, threads=1), repeat)
        into = best(lambda: function(panel, 20, axis=0, threads=1, out=reused), repeat)
        every = best(lambda: function(panel, 20, axis=0, out=reused), repeat)
        per_sample("twopole, threads=1, a new result", one, samples, theirs, "the numba loop" if theirs else "")
        per_sample("twopole, threads=1, out= reused", into, samples, theirs, "the numba loop" if theirs else "")
        per_sample("twopole, all cores, out= reused", every, samples, into, "threads=1")

    # 3. A (1000, 10000) float32 array, and the 64 x 10,000 array, against lfilter.
    b, a = lfilter_coefficients("Highpass", 20)
    for shape in ((100, 10_000),) if quick else ((1000, 10_000), (64, 10_000)):
        block = prices(shape)
        block64 = block.astype(np.float64)
        theirs = best(lambda: lfilter(b, a, block64, axis=-1), repeat)
        one = best(lambda: twopole.highpass(block, 20, threads=1), repeat)
        every = best(lambda: twopole.highpass(block, 20), repeat)
        print(f"3. Highpass(20) over a {shape[0]} x {shape[1]:,} float32 array, axis=-1")
        row("scipy.signal.lfilter, float64, axis=-1", theirs)
        row("highpass, threads=1", one, theirs, "lfilter")
        row("highpass, all cores", every, theirs, "lfilter")

    # 4. The live bank: one new sample for each of 5,000 filters.
    # Each call takes the next bar of every symbol from a ring of random
    # walks: fed one bar again and again, Highpass settles into zeros or
    # subnormal outputs, which the processor handles at other speeds.
    bank = twopole.FilterBank("Highpass", [48] * 5000)
    ring = np.ascontiguousarray(prices((5000, 64)).T)  # ring[b]: bar b of every symbol
    bank.update(np.ascontiguousarray(ring[:10].T))
    bars = itertools.cycle(ring[10:])
    print("4. FilterBank.update, one sample for each of 5,000 filters")
    row("one call, Python included", best(lambda: bank.update(next(bars)), repeat, 2000))

    # 5. The plain 1-D call.
    short = prices(500)
    print("5. the 1-D call on 500 samples")
    row("highpass(series, 20)", best(lambda: twopole.highpass(short, 20), repeat, 20_000))
    row("super_smoother(series, 20)", best(lambda: twopole.super_smoother(short, 20), repeat, 20_000))


if __name__ == "__main__":
    main()
