"""Bit-exact two-pole Highpass and SuperSmoother filters over a price series.

The filters run in the twopole shared library, in binary32 (NumPy float32)
samples with binary64 arithmetic inside, bit for bit as the C routines
define them. The library is loaded with ctypes from, in order: the path in
the TWOPOLE_LIBRARY environment variable; a copy beside this module; the
source tree's build (build/release, then build/debug); the installed one.

ctypes releases the GIL for the duration of each call, so other Python
threads run while a long series is filtered.
"""
import ctypes
import operator

import numpy as np

from . import _library
from ._library import LibraryNotFoundError

__all__ = ["highpass", "super_smoother", "library_path", "LibraryNotFoundError"]
__version__ = "1.0.0"

_INT32_MIN, _INT32_MAX = -(2**31), 2**31 - 1
_loaded = None


def _routines():
    global _loaded
    if _loaded is None:
        _loaded = _library.load()
    return _loaded


def library_path():
    """The file name the library was loaded from."""
    return _routines()._name


def _checked_period(period):
    if isinstance(period, (bool, np.bool_)):
        raise TypeError("period must be an integer, not a bool")
    try:
        value = operator.index(period)
    except TypeError:
        raise TypeError(f"period must be an integer, not {type(period).__name__}") from None
    if not _INT32_MIN <= value <= _INT32_MAX:
        raise ValueError(f"period must be a signed 32-bit integer ({_INT32_MIN} to {_INT32_MAX}), not {value}")
    return value


def _run(name, series, period):
    period = _checked_period(period)
    samples = np.asarray(series, dtype=np.float32)
    if samples.ndim != 1:
        raise ValueError(f"series must be one-dimensional, not {samples.ndim}-dimensional")
    samples = np.ascontiguousarray(samples)
    if samples.size > _INT32_MAX:
        raise ValueError(f"series has {samples.size} samples; the library takes at most {_INT32_MAX} a call")
    output = np.empty_like(samples)
    pointer = ctypes.POINTER(ctypes.c_float)
    getattr(_routines(), name)(samples.ctypes.data_as(pointer), period, samples.size,
                               output.ctypes.data_as(pointer))
    return output


def highpass(series, period):
    """Two-pole highpass of `series`: removes level and trend, keeps swings
    shorter than about `period` samples.

    `series` is any 1-D array-like; it is converted to contiguous float32,
    since the library works in binary32 (float64 values are rounded to the
    nearest float32 first). Returns a new float32 array of the same length:
    +0.0 at indices 0 and 1, and exactly 0 throughout when the whole series
    lies on a straight line. `period` is any signed 32-bit integer: 0 gives NaN after
    the first two samples, and negative periods are unstable.
    """
    return _run("Highpass", series, period)


def super_smoother(series, period):
    """Two-pole lowpass of `series`: keeps swings longer than about `period`
    samples, with unit gain at zero frequency.

    `series` is any 1-D array-like; it is converted to contiguous float32,
    since the library works in binary32 (float64 values are rounded to the
    nearest float32 first). Returns a new float32 array of the same length
    whose first two values are the first two samples, copied bit for bit.
    `period` is any signed 32-bit integer: 0 gives NaN after the first two
    samples, and negative periods are unstable.
    """
    return _run("SuperSmoother", series, period)
