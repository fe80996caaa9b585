"""Argument checks shared by the array functions and the live filters: each
fault raises TypeError or ValueError naming the argument."""
import operator
from typing import NamedTuple

import numpy as np

from ._native import INT32_MAX, INT32_MIN, NAN_POLICIES, ROUTINES


def period(value, name="period"):
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be an integer, not a bool")
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}") from None
    if not INT32_MIN <= number <= INT32_MAX:
        raise ValueError(f"{name} must be a signed 32-bit integer ({INT32_MIN} to {INT32_MAX}), not {number}")
    return number


class Periods(NamedTuple):
    """Periods already checked: passed on in place of `period`, they are not
    checked again."""
    values: np.ndarray   # int32, one or more
    sweep: bool          # whether a sequence was given


def periods(value, name="period"):
    """Periods(int32 array of periods, whether a sequence was given)."""
    if type(value) is Periods:
        return value
    if isinstance(value, (str, bytes, bool, np.bool_)) or isinstance(value, (int, np.integer)):
        return Periods(np.array([period(value, name)], dtype=np.int32), False)
    array = np.asarray(value)
    if array.ndim == 0:
        return Periods(np.array([period(value, name)], dtype=np.int32), False)
    if array.ndim != 1:
        raise ValueError(f"{name}: a sequence of periods must be one-dimensional, not {array.ndim}-dimensional")
    if array.size == 0:
        raise ValueError(f"{name}: the sequence of periods is empty")
    if array.dtype.kind == "b":
        raise TypeError(f"{name}: the periods must be integers, not bools")
    if array.dtype.kind in "iu":
        for extreme in (array.min(), array.max()):
            period(int(extreme), f"{name}: each period")
        return Periods(array.astype(np.int32), True)
    if array.dtype.kind == "O":
        return Periods(np.array([period(item, f"{name}: each period") for item in array], dtype=np.int32), True)
    raise TypeError(f"{name}: the periods must be integers, not {array.dtype}")


def nan_policy(value):
    if not isinstance(value, str):
        raise TypeError(f"nan must be 'propagate' or 'skip', not {type(value).__name__}")
    try:
        return NAN_POLICIES[value]
    except KeyError:
        raise ValueError(f"nan must be 'propagate' or 'skip', not {value!r}") from None


def routine(value):
    """(routine number, its name) for 'Highpass' or 'SuperSmoother' in any letter case."""
    if not isinstance(value, str):
        raise TypeError(f"routine must be 'Highpass' or 'SuperSmoother', not {type(value).__name__}")
    try:
        name, number = ROUTINES[value.lower()]
    except KeyError:
        raise ValueError(f"routine must be 'Highpass' or 'SuperSmoother' (any letter case), not {value!r}") from None
    return number, name


def threads(value):
    if value is None:
        return None
    if isinstance(value, (bool, np.bool_)):
        raise TypeError("threads must be None or a positive integer, not a bool")
    try:
        count = operator.index(value)
    except TypeError:
        raise TypeError(f"threads must be None or a positive integer, not {type(value).__name__}") from None
    if count < 1:
        raise ValueError(f"threads must be a positive integer, not {count}")
    return count


def axis(value, ndim):
    if isinstance(value, (bool, np.bool_)):
        raise TypeError("axis must be an integer, not a bool")
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError(f"axis must be an integer, not {type(value).__name__}") from None
    if not -ndim <= number < ndim:
        raise ValueError(f"axis {number} is out of range for {ndim}-dimensional x")
    return number % ndim


def samples(value, name="x"):
    """`value` as a float32 array of at least one dimension (rounded to the
    nearest float32 when it is another real type; converted only when it is
    not already native float32)."""
    array = np.asarray(value)
    if array.dtype != np.float32:
        if array.dtype.kind not in "biuf":
            raise TypeError(f"{name} must hold real numbers, not {array.dtype}"
                            + (" (object or string data)" if array.dtype.kind in "OUSV" else ""))
        array = array.astype(np.float32)
    if array.ndim == 0:
        raise ValueError(f"{name} must have at least one dimension, not be a 0-d scalar")
    return array


def out(value, shape, samples):
    """`value` as the array to write a result of `shape` into: a writable
    float32 array of exactly that shape whose elements each have memory of
    their own, overlapping `samples` (the array the filters will read, after
    any conversion) only by being it."""
    if not isinstance(value, np.ndarray):
        raise TypeError(f"out must be a float32 NumPy array, not {type(value).__name__}")
    if value.dtype != np.float32:
        raise TypeError(f"out must be a float32 array, not {value.dtype}"
                        + (" (float32 of the other byte order)" if value.dtype.kind == "f" and value.itemsize == 4
                           else ""))
    if value.shape != shape:
        raise ValueError(f"out must have the result's shape {shape}, not {value.shape}")
    if not value.flags.writeable:
        raise ValueError("out is read-only")
    _own_memory(value)
    # The memory that will be read is that of `samples`, whatever `x` was: a
    # memoryview or an array.array over the same floats as `out` is read in
    # place too, and a converted copy overlaps nothing.
    if np.may_share_memory(value, samples):
        same = (samples.dtype == np.float32 and samples.shape == value.shape and samples.strides == value.strides
                and samples.ctypes.data == value.ctypes.data)
        if not same and np.shares_memory(value, samples):
            raise ValueError("out overlaps x: it must be x itself (filtered in place) or share no memory with it")
    return value


# Above this many elements, an `out` whose strides do not nest is refused
# rather than checked element by element.
_CHECKED_ELEMENTS = 1 << 20


def _own_memory(value):
    """Refuses an `out` two of whose elements share bytes (as a view made with
    as_strided may): each would be written by two outputs, and one lost."""
    if value.size == 0:
        return
    axes = sorted((abs(stride), size) for stride, size in zip(value.strides, value.shape) if size > 1)
    for stride, _ in axes:
        if stride == 0:
            raise ValueError("out must not overlap itself (it has a zero stride)")
        if stride < value.itemsize:
            unit = "byte" if stride == 1 else "bytes"
            raise ValueError(f"out must not overlap itself (a stride of {stride} {unit} is less than its "
                             f"{value.itemsize}-byte elements)")
    # Strides that nest (each axis stepping past everything the axes inside
    # it span) give every element bytes of its own: any view of an array in
    # any memory order does.
    span = value.itemsize
    for stride, size in axes:
        if stride < span:
            break
        span += stride * (size - 1)
    else:
        return
    if value.size > _CHECKED_ELEMENTS:
        raise ValueError("out must not overlap itself: its strides interleave its elements, which is checked only "
                         f"up to {_CHECKED_ELEMENTS} elements (pass an array in C or Fortran order, or a view of one)")
    offsets = np.zeros(1, dtype=np.int64)
    for stride, size in axes:
        offsets = (offsets[:, np.newaxis] + stride * np.arange(size, dtype=np.int64)).ravel()
    offsets.sort()
    if (np.diff(offsets) < value.itemsize).any():
        raise ValueError("out must not overlap itself (its elements share memory)")
