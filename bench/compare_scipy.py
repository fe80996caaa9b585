"""Times the library against scipy.signal.lfilter, both called from Python.

    /usr/bin/python3 bench/compare_scipy.py LIBRARY [--quick]

lfilter runs the same two-pole filters (the same coefficients, computed here
as the library computes them) in float64 or float32, but it does not round to
binary32 at every step as the library does, so its results differ in the last
bits: this compares speed only.  The library is called through ctypes with
the array pointers made once beforehand, as a caller that reuses its buffers
would.  For each routine and size it prints the best time per call and the
ratios lfilter / library (above 1: the library is faster).
"""
import ctypes
import math
import sys
import timeit

import numpy as np
from scipy.signal import lfilter

PERIOD = 20
SIZES = (500, 10_000, 1_000_000)


def coefficients(period):
    decay = math.exp((-1.414 * 3.14159) / period)
    angle = ((1.414 * 180.0) / period) * (3.1415926535 / 180.0)
    feedback1 = (2.0 * decay) * math.cos(angle)
    feedback2 = (-decay) * decay
    return feedback1, feedback2


def lfilter_coefficients(routine, period):
    feedback1, feedback2 = coefficients(period)
    a = [1.0, -feedback1, -feedback2]
    if routine == "Highpass":
        gain = ((1.0 + feedback1) - feedback2) / 4.0
        return [gain, -2.0 * gain, gain], a
    gain = (1.0 - feedback1) - feedback2
    return [gain / 2.0, gain / 2.0], a


def best_seconds(call, size):
    number = max(1, 200_000 // size)
    return min(timeit.repeat(call, number=number, repeat=7)) / number


def main():
    library = ctypes.CDLL(sys.argv[1])
    quick = "--quick" in sys.argv
    pointer = ctypes.POINTER(ctypes.c_float)
    for name in ("Highpass", "SuperSmoother"):
        getattr(library, name).argtypes = [pointer, ctypes.c_int32, ctypes.c_int32, pointer]
        getattr(library, name).restype = None

    rng = np.random.default_rng(42)
    print(f"numpy {np.__version__}; timings are the best of 7, per call; ratio = lfilter / library")
    print(f"{'routine':<14} {'count':>9} {'library us':>11} {'lfilter64 us':>13} {'lfilter32 us':>13} "
          f"{'x vs f64':>9} {'x vs f32':>9}")
    for size in SIZES[:1] if quick else SIZES:
        prices = (100.0 * np.cumprod(1.0 + rng.normal(0.0, 0.01, size))).astype(np.float32)
        prices64 = prices.astype(np.float64)
        output = np.empty(size, dtype=np.float32)
        source, target = prices.ctypes.data_as(pointer), output.ctypes.data_as(pointer)
        for name in ("Highpass", "SuperSmoother"):
            routine = getattr(library, name)
            b, a = lfilter_coefficients(name, PERIOD)
            b32, a32 = np.asarray(b, np.float32), np.asarray(a, np.float32)
            ours = best_seconds(lambda: routine(source, PERIOD, size, target), size)
            theirs64 = best_seconds(lambda: lfilter(b, a, prices64), size)
            theirs32 = best_seconds(lambda: lfilter(b32, a32, prices), size)
            print(f"{name:<14} {size:>9} {ours * 1e6:>11.2f} {theirs64 * 1e6:>13.2f} {theirs32 * 1e6:>13.2f} "
                  f"{theirs64 / ours:>9.2f} {theirs32 / ours:>9.2f}")


if __name__ == "__main__":
    main()
