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

from . import _checks, _layouts, _native, _warnings

_FLOAT32 = np.dtype(np.float32)
_INT32_MIN, _INT32_MAX = _native.INT32_MIN, _native.INT32_MAX


def filtered(routine, name, x, period, axis, nan, threads, out=None, label=None):
    """routine (1 Highpass, 2 SuperSmoother) and its `name` over `x`; the
    arguments as highpass takes them, each checked here (a `period` already
    checked may come as _checks.Periods).  Under the default NaN policy, a
    NaN sample that turns the rest of its series to NaN gets one
    RuntimeWarning (see poisoned); `label` names the series in it, and
    label=False leaves the warning to the caller."""
    if out is None and type(x) is np.ndarray and x.ndim == 1 and type(period) is int \
            and _INT32_MIN <= period <= _INT32_MAX and type(axis) is int and -1 <= axis <= 0 \
            and type(nan) is str and nan == "propagate" and (threads is None or type(threads) is int and threads > 0) \
            and (x.dtype is _FLOAT32 or x.dtype == _FLOAT32) and x.flags.c_contiguous and x.flags.aligned \
            and x.size <= _INT32_MAX:
        # The one fast path: one contiguous series, as cheap as the library
        # call allows (one series runs on one thread whatever `threads` is).
        output = np.empty(x.size, dtype=_FLOAT32)
        getattr(_native.routines(), name)(x.ctypes.data, period, x.size, output.ctypes.data)
        if x.size and output[-1] != output[-1] and label is not False:
            _warn_poisoned(name, poisoned(x, output, 0, False), label)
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
    if not result.size:
        return result
    # Filtering in place overwrites the samples: where they were NaN is kept first.
    missing = np.isnan(samples) if policy == 0 and out is not None and np.shares_memory(result, samples) else None
    _layouts.run(routine, periods, policy, samples, axis, result if sweep else result[np.newaxis], threads)
    if policy == 0 and label is not False:
        _warn_poisoned(name, poisoned(samples, result, axis, sweep, missing), label)
    return result


def poisoned(samples, result, axis, sweep, missing=None):
    """Under the default policy, the first series (in C order) in which a NaN
    sample makes every later output NaN: (the NaN's index in `samples`, the
    first index along `axis` from which every output of its series is NaN,
    which the two seeds may push past the NaN), or None.  Costs one look at
    each series' last output unless one is NaN."""
    last = np.isnan(np.take(result, -1, axis=axis + sweep))
    if sweep:
        last = last.any(axis=0)
    if not last.any():
        return None
    series = np.moveaxis(np.isnan(samples) if missing is None else missing, axis, -1)
    outputs = np.moveaxis(result if sweep else result[np.newaxis], axis + 1, -1)
    steps = series.shape[-1]
    for where in np.argwhere(np.atleast_1d(last & series.any(axis=-1))):
        where = tuple(int(k) for k in where)[:series.ndim - 1]
        first = int(series[where].argmax())
        start = max(first, 2)   # the first two outputs are seeds, not steps
        if start < steps and np.isnan(outputs[(slice(None),) + where + (slice(start, None),)]).all(axis=-1).any():
            return where[:axis] + (first,) + where[axis:], start
    return None


def _warn_poisoned(name, found, label):
    if found is None:
        return
    index, start = found
    function = "highpass" if name == "Highpass" else "super_smoother"
    sample = label(index) if label is not None else f"x[{', '.join(map(str, index))}]"
    _warnings.warn(f"{function}: {sample} is NaN, and under the default nan='propagate' every later output of "
                   f"its series (from index {start} on) is NaN; pass nan='skip' to filter past missing samples",
                   RuntimeWarning)
