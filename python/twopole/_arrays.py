"""The filters over NumPy arrays of any shape and layout, along any axis, for
one period or a sweep of periods, into a new array or into `out`.

One contiguous float32 series, one period, the default NaN policy: one call
of the routine itself.  Everything else (many series, a sweep, the skip
policy, `out`) runs on fresh states of the continuing module, through the
many-states kernels that read the array where it lies (see _layouts); each
state gives the bits of the routine on its own series.  A sweep feeds every
period's states the same series, so the data is read in one pass.

This is the core that every entry point ends in; it takes arrays and array-
likes only (pandas objects are unwrapped before they reach it).
"""
import numpy as np

from . import _checks, _layouts, _native

_FLOAT32 = np.dtype(np.float32)
_INT32_MIN, _INT32_MAX = _native.INT32_MIN, _native.INT32_MAX


def filtered(routine, name, x, period, axis, nan, threads, out=None):
    """routine (1 Highpass, 2 SuperSmoother) and its `name` over `x`; the
    arguments as highpass takes them, each checked here (a `period` already
    checked may come as _checks.Periods)."""
    if out is None and type(x) is np.ndarray and x.ndim == 1 and type(period) is int \
            and _INT32_MIN <= period <= _INT32_MAX and type(axis) is int and -1 <= axis <= 0 \
            and type(nan) is str and nan == "propagate" and (threads is None or type(threads) is int and threads > 0) \
            and (x.dtype is _FLOAT32 or x.dtype == _FLOAT32) and x.flags.c_contiguous and x.flags.aligned \
            and x.size <= _INT32_MAX:
        # The one fast path: one contiguous series, as cheap as the library
        # call allows (one series runs on one thread whatever `threads` is).
        output = np.empty(x.size, dtype=_FLOAT32)
        getattr(_native.routines(), name)(x.ctypes.data, period, x.size, output.ctypes.data)
        return output
    periods, sweep = _checks.periods(period)
    policy = _checks.nan_policy(nan)
    threads = _checks.threads(threads)
    samples = _checks.samples(x)
    axis = _checks.axis(axis, samples.ndim)
    steps = samples.shape[axis]
    if steps > _INT32_MAX:
        raise ValueError(f"x has {steps} samples along axis {axis}; the library takes at most "
                         f"{_INT32_MAX} a series")
    shape = ((periods.size,) if sweep else ()) + samples.shape
    if out is None:
        # Each period's result contiguous, in the input's memory order.
        result = _layouts.empty_like(samples, shape)
    else:
        result = _checks.out(out, shape, samples)
    if result.size:
        _layouts.run(routine, periods, policy, samples, axis, result if sweep else result[np.newaxis], threads)
    return result
