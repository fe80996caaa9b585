"""Which of the module's many-states kernels reads an array where it lies, and
the calls that filter it.

Two kernels read many series through strides, without a copy:
  rows     TwoPoleAdvanceMany: each series contiguous (time at unit stride),
           the series at one stride from each other (stride 0: a sweep, every
           state reading the same series);
  columns  TwoPoleAdvanceColumns: one row per sample, the series side by side
           at unit stride (a (T, N) panel in C order), the rows at one stride.
Axes beyond the one a call runs along are looped over, a call for each
position.  Where neither kernel reads the input as it lies (time at a stride
with no series axis at unit stride, a reversed time axis, misaligned data),
it is copied once into rows; where neither writes the output as it lies, the
results go through a buffer laid out like the input and are copied into it.
"""
import itertools
import math

import numpy as np

from . import _native, _threads

FLOAT_SIZE = 4


class _Axis:
    """One series axis: its extent and its strides (bytes) in the input and
    the output; `period` marks the axis of a sweep's periods."""
    __slots__ = ("size", "source", "target", "period")

    def __init__(self, size, source, target, period=False):
        self.size, self.source, self.target, self.period = size, source, target, period


def _address(array):
    return array.ctypes.data


def memory_order(strides):
    """Axes from the outermost in memory to the innermost, axes of stride 0
    (broadcast) outermost, ties in axis order."""
    return sorted(range(len(strides)), key=lambda a: -abs(strides[a]) if strides[a] else -math.inf)


def empty_like(array, shape):
    """A new float32 array of `shape` (which ends in `array`'s shape), each of
    its leading slices contiguous in `array`'s memory order."""
    if array.flags.c_contiguous:
        return np.empty(shape, dtype=np.float32)
    lead = len(shape) - array.ndim
    order = list(range(lead)) + [lead + a for a in memory_order(array.strides)]
    base = np.empty(tuple(shape[a] for a in order), dtype=np.float32)
    return base.transpose(np.argsort(order))


def _fresh_strides(shape, strides):
    """The strides of a new array of `shape` laid out in the memory order of
    `strides`."""
    fresh, step = [0] * len(shape), FLOAT_SIZE
    for a in reversed(memory_order(strides)):
        fresh[a] = step
        step *= shape[a]
    return tuple(fresh)


def _advance_one(state, count, source, source_stride, steps, target, target_stride):
    """One state through TwoPoleAdvance, with the many-states kernels'
    arguments: the same bits, without their grouping for a lone series."""
    _native.stream().TwoPoleAdvance(state, source, steps, target)


def _plan(shape, source, source_strides, target, target_strides):
    """The kernel calls that filter the input at address `source` into the
    output at `target`, both of `shape` (P, ..., T) through their strides
    (bytes): time last, the sweep's periods first (stride 0 in the input).
    A list of (kernel, period index or None for the sweep's periods along
    the call, state count, source, source step, source stride, target,
    target step, target stride), addresses and steps in bytes and strides in
    elements as the kernels take them; None when no kernel reads the input
    and writes the output as they lie."""
    if source % FLOAT_SIZE or target % FLOAT_SIZE or any(s % FLOAT_SIZE for s in source_strides) \
            or any(t % FLOAT_SIZE for t in target_strides):
        return None
    steps = shape[-1]
    axes = [_Axis(size, s, t, period=(k == 0)) for k, (size, s, t) in
            enumerate(zip(shape[:-1], source_strides[:-1], target_strides[:-1])) if size > 1]
    # Axes that run on from one another in both arrays are one axis.
    merged = []
    for axis in sorted((a for a in axes if not a.period), key=lambda a: -abs(a.target)):
        outer = merged[-1] if merged else None
        if outer is not None and outer.source == axis.source * axis.size and outer.target == axis.target * axis.size:
            merged[-1] = _Axis(outer.size * axis.size, axis.source, axis.target)
        else:
            merged.append(axis)
    axes = [a for a in axes if a.period] + merged
    time_source, time_target = source_strides[-1], target_strides[-1]
    stream = _native.stream()

    def forward(axis):
        # A call runs along its axis forwards: one reversed in both arrays is
        # taken from its other end.
        if axis.source <= 0 and axis.target < 0 and not axis.period:
            return (axis.size - 1) * axis.source, (axis.size - 1) * axis.target, \
                _Axis(axis.size, -axis.source, -axis.target)
        return 0, 0, axis

    choice = None
    if steps == 1 or (time_source == FLOAT_SIZE and time_target == FLOAT_SIZE):
        # Rows: along the longest axis that runs forwards (a sweep's periods
        # included: their series is read once for all of them).
        for axis in sorted(axes, key=lambda a: (-a.size, a.period)):
            shift_source, shift_target, along = forward(axis)
            if along.source >= 0 and along.target > 0:
                choice = (stream.TwoPoleAdvanceMany, axis, shift_source, shift_target, along.source,
                          along.source // FLOAT_SIZE, along.target, along.target // FLOAT_SIZE)
                break
        if choice is None and all(a.period for a in axes):
            choice = (stream.TwoPoleAdvanceMany, None, 0, 0, 0, 0, 0, 0)
    if choice is None and time_source > 0 and time_target > 0:
        # Columns: along the series axis at unit stride in both arrays.
        for axis in axes:
            if axis.source == FLOAT_SIZE and axis.target == FLOAT_SIZE:
                choice = (stream.TwoPoleAdvanceColumns, axis, 0, 0, FLOAT_SIZE, time_source // FLOAT_SIZE,
                          FLOAT_SIZE, time_target // FLOAT_SIZE)
                break
        if choice is None and all(a.period for a in axes):
            choice = (stream.TwoPoleAdvanceColumns, None, 0, 0, FLOAT_SIZE, time_source // FLOAT_SIZE,
                      FLOAT_SIZE, time_target // FLOAT_SIZE)
    if choice is None:
        return None
    kernel, along, shift_source, shift_target, source_step, source_stride, target_step, target_stride = choice
    looped = [a for a in axes if a is not along]
    count = along.size if along is not None else 1
    if count < _threads.GROUP and math.prod(a.size for a in looped) > _threads.GROUP:
        return None    # many calls of a few states each: a copy into rows costs less
    if count == 1 and not looped and kernel is stream.TwoPoleAdvanceMany:
        kernel = _advance_one
    sweep = along is not None and along.period
    if not looped:
        return [(kernel, None if sweep else 0, count, source + shift_source, source_step, source_stride,
                 target + shift_target, target_step, target_stride)]
    calls = []
    for position in itertools.product(*(range(a.size) for a in looped)):
        source_at = source + shift_source + sum(i * a.source for i, a in zip(position, looped))
        target_at = target + shift_target + sum(i * a.target for i, a in zip(position, looped))
        period = None if sweep else next((i for i, a in zip(position, looped) if a.period), 0)
        calls.append((kernel, period, count, source_at, source_step, source_stride, target_at, target_step,
                      target_stride))
    return calls


def run(routine, periods, policy, samples, axis, output, threads):
    """output[k] = the filter with periods[k] of every series of `samples`
    along `axis`, from fresh states; `output` has one more, leading axis."""
    order = [k for k in range(samples.ndim) if k != axis] + [axis]      # the series' axes, then time
    shape = (output.shape[0],) + tuple(samples.shape[k] for k in order)
    source, source_strides = _address(samples), (0,) + tuple(samples.strides[k] for k in order)
    target, target_strides = _address(output), (output.strides[0],) + tuple(output.strides[k + 1] for k in order)
    buffered = None
    calls = _plan(shape, source, source_strides, target, target_strides)
    if calls is None:
        if _plan(shape, source, source_strides, 0, _fresh_strides(shape, source_strides)) is None:
            # No kernel reads the input as it lies: a copy, in rows.
            samples = np.ascontiguousarray(np.moveaxis(samples, axis, -1))
            source, source_strides = _address(samples), (0,) + samples.strides
        calls = _plan(shape, source, source_strides, target, target_strides)
        if calls is None:
            # No kernel writes the output as it lies: through a buffer laid
            # out as the input, copied into it.
            layout = memory_order(source_strides)
            buffered = np.empty(tuple(shape[a] for a in layout), dtype=np.float32).transpose(np.argsort(layout))
            calls = _plan(shape, source, source_strides, _address(buffered), buffered.strides)
    steps = shape[-1]
    # Fresh states, laid out as the calls take them: each call's run of
    # states is one period's, or the sweep's periods in order.
    first = _native.started(routine, periods, policy)
    if len(calls) == 1 and calls[0][1] is None:
        states = first
    else:
        states = _native.taken(first, np.concatenate([np.arange(periods.size) if period is None
                                                      else np.full(count, period) for _, period, count, *_ in calls]))
    base, size = _address(states), _native.STATE_DTYPE.itemsize
    work, at = [], 0
    for kernel, _, count, *addresses in calls:
        work.append((kernel, base + at * size, count, *addresses))
        at += count
    columns = any(kernel is _native.stream().TwoPoleAdvanceColumns for kernel, *_ in work)
    _threads.run(work, steps, _threads.chosen(threads, states.size, steps, columns))
    if buffered is not None:
        np.copyto(output.transpose((0,) + tuple(k + 1 for k in order)), buffered)
