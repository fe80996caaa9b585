"""The loaded libraries, and the states of the continuing-filter module as
NumPy records.

A state is 64 bytes of plain data (twopole_stream.h): copying its bytes
copies the filter, so many filters of one routine and period are made by
starting one and repeating its record.
"""
import numpy as np

from . import _library

ROUTINES = {"highpass": ("Highpass", 1), "supersmoother": ("SuperSmoother", 2)}
ROUTINE_NAMES = {number: name for name, number in ROUTINES.values()}
NAN_POLICIES = {"propagate": 0, "skip": 1}
NAN_NAMES = {number: name for name, number in NAN_POLICIES.items()}
STATE_DTYPE = np.dtype([
    ("gain", "=f8"), ("feedback1", "=f8"), ("feedback2", "=f8"), ("samples", "=i8"),
    ("previousOutput", "=f4"), ("olderOutput", "=f4"), ("lastInput", "=f4"), ("inputBefore", "=f4"),
    ("routine", "=i4"), ("period", "=i4"), ("nanPolicy", "=i4"), ("reserved", "=u4")])
assert STATE_DTYPE.itemsize == _library.STATE_SIZE
SAVED_SIZE = 64
SAVED_VERSION = 2  # the layout version TwoPoleSave writes; TwoPoleLoad also reads version 1
INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1

_routines = None
_stream = None


def routines():
    global _routines
    if _routines is None:
        _routines = _library.load()
    return _routines


def stream():
    global _stream
    if _stream is None:
        _stream = _library.load_stream(routines())
    return _stream


def started(routine, periods, nan):
    """Fresh states, one for each of `periods` (an int32 array), of one
    routine number and NaN policy number: TwoPoleStart once for each
    distinct period, the rest copies."""
    start = stream().TwoPoleStart
    values = periods.tolist()
    distinct = list(dict.fromkeys(values))
    first = np.zeros(len(distinct), dtype=STATE_DTYPE)
    base = first.ctypes.data
    for k, period in enumerate(distinct):
        status = start(base + k * STATE_DTYPE.itemsize, routine, period, nan)
        if status != 0:
            raise RuntimeError(f"TwoPoleStart failed with status {status}")  # arguments checked before
    if len(distinct) == len(values):
        return first
    where = {period: k for k, period in enumerate(distinct)}
    return taken(first, np.array([where[period] for period in values], dtype=np.intp))


def taken(states, index):
    """states[index] for a contiguous array of states, through a view of
    plain words: NumPy copies a structured array field by field, several
    times slower."""
    words = states.view(np.uint64).reshape(states.size, STATE_DTYPE.itemsize // 8)
    return words[index].view(STATE_DTYPE).reshape(-1)


def saved(states):
    """The portable saved bytes of each state, concatenated."""
    save = stream().TwoPoleSave
    out = bytearray(SAVED_SIZE * states.size)
    target = (np.frombuffer(out, dtype=np.uint8)).ctypes.data if out else 0
    base = states.ctypes.data
    for k in range(states.size):
        save(base + k * STATE_DTYPE.itemsize, target + k * SAVED_SIZE)
    return bytes(out)


# What TwoPoleLoad's refusals mean, worded as the JavaScript package words them.
LOAD_FAULTS = {1: "an unknown routine", 2: "an unknown NaN policy", 3: f"not {SAVED_SIZE} bytes long",
               4: "not a saved twopole state (wrong tag)", 5: "a saved layout version this module does not read",
               6: "a field no state can hold", 7: "damaged (checksum)"}


def loaded(data, what="bytes", one=False):
    """States read back from saved bytes (TwoPoleLoad), one per 64 bytes:
    exactly one when `one`, else one or more.  Every state is checked before
    any is used, so that no advancing call ever sees a state that the module
    did not accept; a fault raises ValueError naming `what`, the state and
    its bytes."""
    try:
        data = memoryview(data).tobytes()
    except TypeError:
        raise TypeError(f"{what} must be bytes (saved states), not {type(data).__name__}") from None
    size = len(data)
    if one and size != SAVED_SIZE:
        raise ValueError(f"{what} must be {SAVED_SIZE} bytes long (one saved state), not {size}")
    if not one and (size == 0 or size % SAVED_SIZE):
        raise ValueError(f"{what} must hold one or more saved states of {SAVED_SIZE} bytes each, not {size} bytes")
    load = stream().TwoPoleLoad
    count = size // SAVED_SIZE
    states = np.zeros(count, dtype=STATE_DTYPE)
    source = np.frombuffer(data, dtype=np.uint8)
    for k in range(count):
        status = load(states.ctypes.data + k * STATE_DTYPE.itemsize, source.ctypes.data + k * SAVED_SIZE,
                      SAVED_SIZE)
        if status != 0:
            where = f"{what} (state {k}, bytes {k * SAVED_SIZE} to {(k + 1) * SAVED_SIZE - 1})" if count > 1 else what
            raise ValueError(f"{where} cannot be loaded: {LOAD_FAULTS.get(status, f'error {status}')}")
    return states


def layout_versions(data):
    """The layout version (bytes 4 and 5) of each saved state in `data`,
    bytes that `loaded` has accepted."""
    data = memoryview(data).tobytes()
    return tuple(int.from_bytes(data[k + 4:k + 6], "little") for k in range(0, len(data), SAVED_SIZE))
