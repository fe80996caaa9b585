"""Times the Python module's paths: sweeps, 2-D arrays, threads, the live
bank and the plain 1-D call, against the 1-D call and scipy.signal.lfilter.

    /usr/bin/python3 bench/python_module.py [--quick]

The module is the source tree's (python/), with the libraries it finds
there (TWOPOLE_LIBRARY and TWOPOLE_STREAM_LIBRARY choose others).  lfilter
runs the same coefficients in float64 without rounding to binary32 at each
step, so its results differ in the last bits: its rows compare speed only.
Each figure is the best of several repeats; "all cores" is threads=None.
"""
import itertools
import math
import sys
import timeit
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "python"))
import twopole  # noqa: E402
from twopole import _threads  # noqa: E402


def lfilter_coefficients(period):
    # Highpass's, computed as the library computes them (for lfilter only).
    decay = math.exp((-1.414 * 3.14159) / period)
    angle = ((1.414 * 180.0) / period) * (3.1415926535 / 180.0)
    feedback1 = (2.0 * decay) * math.cos(angle)
    feedback2 = (-decay) * decay
    gain = ((1.0 + feedback1) - feedback2) / 4.0
    return [gain, -2.0 * gain, gain], [1.0, -feedback1, -feedback2]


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


def main():
    quick = "--quick" in sys.argv
    repeat = 1 if quick else 5
    print(f"numpy {np.__version__}, {_threads.cores()} cores; library {twopole.library_path()}")

    # 1. A sweep of 100 periods over 100,000 samples.
    count = 10_000 if quick else 100_000
    series = prices(count)
    periods = list(range(5, 105))
    loop = best(lambda: [twopole.highpass(series, p) for p in periods], repeat)
    one = best(lambda: twopole.highpass(series, periods, threads=1), repeat)
    every = best(lambda: twopole.highpass(series, periods), repeat)
    print(f"1. a sweep of {len(periods)} periods over {count:,} samples")
    row("100 calls of the 1-D function", loop)
    row("one sweep call, threads=1", one, loop, "the 100 calls")
    row("one sweep call, all cores", every, one, "threads=1")

    # 2. A (1000, 10000) float32 array, and the 64 x 10,000 array, against lfilter.
    from scipy.signal import lfilter

    b, a = lfilter_coefficients(20)
    for shape in ((100, 10_000),) if quick else ((1000, 10_000), (64, 10_000)):
        block = prices(shape)
        block64 = block.astype(np.float64)
        theirs = best(lambda: lfilter(b, a, block64, axis=-1), repeat)
        one = best(lambda: twopole.highpass(block, 20, threads=1), repeat)
        every = best(lambda: twopole.highpass(block, 20), repeat)
        print(f"2. Highpass(20) over a {shape[0]} x {shape[1]:,} float32 array")
        row("scipy.signal.lfilter, float64, axis=-1", theirs)
        row("highpass, threads=1", one, theirs, "lfilter")
        row("highpass, all cores", every, theirs, "lfilter")

    # 3. The live bank: one new sample for each of 5,000 filters.
    # Each call takes the next bar of every symbol from a ring of random
    # walks: fed one bar again and again, Highpass settles into zeros or
    # subnormal outputs, which the processor handles at other speeds.
    bank = twopole.FilterBank("Highpass", [48] * 5000)
    ring = np.ascontiguousarray(prices((5000, 64)).T)  # ring[b]: bar b of every symbol
    bank.update(np.ascontiguousarray(ring[:10].T))
    bars = itertools.cycle(ring[10:])
    print("3. FilterBank.update, one sample for each of 5,000 filters")
    row("one call, Python included", best(lambda: bank.update(next(bars)), repeat, 2000))

    # 4. The plain 1-D call.
    short = prices(500)
    print("4. the 1-D call on 500 samples")
    row("highpass(series, 20)", best(lambda: twopole.highpass(short, 20), repeat, 20_000))
    row("super_smoother(series, 20)", best(lambda: twopole.super_smoother(short, 20), repeat, 20_000))


if __name__ == "__main__":
    main()
