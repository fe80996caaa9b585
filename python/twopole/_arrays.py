"""The filters over arrays of any shape, along any axis, for one period or a
sweep of periods.

One series and one period under the default NaN policy is one call of the
routine itself.  Everything else (many series, a sweep, the skip policy)
goes through TwoPoleAdvanceMany, which advances many fresh states at once
and gives each the bits of the routine on its own series; a sweep feeds
every state the same series (input stride 0), so the data is read in one
pass.
"""
import sys

import numpy as np

from . import _checks, _native, _threads

FLOAT_SIZE = 4


def _rows(moved, count, steps):
    """`moved` (time on the last axis) as `count` rows of `steps` samples,
    each row contiguous and the rows at one stride: a view when the memory
    allows it, else a copy."""
    rows = moved.reshape(count, steps)  # a view where the layout allows, else a copy
    fits = (steps <= 1 or rows.strides[1] == FLOAT_SIZE) and (count <= 1 or rows.strides[0] % FLOAT_SIZE == 0) \
        and rows.ctypes.data % FLOAT_SIZE == 0
    return rows if fits else np.ascontiguousarray(rows)


def run(routine, name, x, period, axis, nan, threads):
    pandas = sys.modules.get("pandas")
    if pandas is not None and isinstance(x, (pandas.Series, pandas.DataFrame)):
        from . import _pandas
        return _pandas.run(routine, name, x, period, axis, nan, threads)
    return filtered(routine, name, x, period, axis, nan, threads)


def filtered(routine, name, x, period, axis, nan, threads):
    periods, sweep = _checks.periods(period)
    policy = _checks.nan_policy(nan)
    threads = _checks.threads(threads)
    samples = _checks.samples(x)
    axis = _checks.axis(axis, samples.ndim)
    last = samples.ndim - 1
    moved = samples if axis == last else np.moveaxis(samples, axis, -1)
    leading, steps = moved.shape[:-1], moved.shape[-1]
    if steps > _native.INT32_MAX:
        raise ValueError(f"x has {steps} samples along axis {axis}; the library takes at most "
                         f"{_native.INT32_MAX} a series")
    count = 1
    for size in leading:
        count *= size
    output = np.empty((periods.size, count, steps), dtype=np.float32)
    if count and steps:
        rows = _rows(moved, count, steps)
        if count == 1 and not sweep and policy == 0:
            # The fastest path for one series: the routine itself.
            getattr(_native.routines(), name)(rows.ctypes.data, int(periods[0]), steps, output.ctypes.data)
        else:
            _advance_fresh(routine, periods, policy, rows, output, threads)
    result = output.reshape((periods.size,) + leading + (steps,))
    if axis != last:
        result = np.moveaxis(result, -1, axis + 1)
    return result if sweep else result[0]


def _advance_fresh(routine, periods, policy, rows, output, threads):
    """output[p, n] = the filter of rows[n] with periods[p], from fresh states."""
    count, steps = rows.shape
    sweeps = periods.size
    row_stride = rows.strides[0] // FLOAT_SIZE if count > 1 else 0
    size = _native.STATE_DTYPE.itemsize
    first_output = output.ctypes.data
    if count >= sweeps:
        # One call per period, over all the series: states period-major.
        states = np.repeat(_native.started(routine, periods, policy), count)
        base = states.ctypes.data
        calls = [(base + p * count * size, count, rows.ctypes.data, row_stride,
                  first_output + FLOAT_SIZE * p * count * steps, steps) for p in range(sweeps)]
    else:
        # One call per series, over all the periods (input stride 0): states
        # series-major.
        states = np.tile(_native.started(routine, periods, policy), count)
        base = states.ctypes.data
        calls = [(base + n * sweeps * size, sweeps, rows.ctypes.data + FLOAT_SIZE * n * row_stride, 0,
                  first_output + FLOAT_SIZE * n * steps, count * steps) for n in range(count)]
    _threads.run(calls, steps, _threads.chosen(threads, count * sweeps, steps))
