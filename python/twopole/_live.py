"""Filters that continue: one live filter, and a bank of many advanced at once.

Each holds states of the continuing-filter module (twopole_stream), whose
updates on any split of a series give the routine's outputs on the whole
series, bit for bit.  Pickles carry the module's saved bytes, a fixed
little-endian layout with the coefficients inside, so a filter pickled on
one platform continues with the same bits on another.
"""
import sys

import numpy as np

from . import _checks, _native

FLOAT_SIZE = 4
_SCALARS = (float, int, np.floating, np.integer)


def _scalar(value):
    """Whether `value` is one real number (a bool is not)."""
    if isinstance(value, _SCALARS):
        return not isinstance(value, (bool, np.bool_))
    return isinstance(value, np.ndarray) and value.ndim == 0 and value.dtype.kind in "iuf"


def _series(values):
    """`values` when it is a pandas Series (pandas is looked at only when the
    caller has imported it), else None."""
    pandas = sys.modules.get("pandas")
    return values if pandas is not None and isinstance(values, pandas.Series) else None


def _restored(cls, data):
    """Unpickles a Filter or FilterBank from its saved bytes, with the checks
    of Filter.load and FilterBank.load: a pickle is outside input."""
    if not (isinstance(cls, type) and issubclass(cls, (Filter, FilterBank))):
        raise TypeError(f"a pickled twopole filter must be a Filter or a FilterBank, not {cls!r}")
    return cls._loaded(data, f"the pickled {cls.__name__}")


class _States:
    """What Filter and FilterBank share: the states, their names, copies and pickles."""

    __slots__ = ("_states", "_address", "_scratch", "_scratch_address", "_versions")

    @classmethod
    def _from_states(cls, states, versions=None):
        self = object.__new__(cls)
        self._adopt(states, versions)
        return self

    def _adopt(self, states, versions=None):
        self._states = states
        # The layout version of the saved bytes each state was loaded from;
        # a state started here saves (as every state does) in the current one.
        self._versions = versions if versions is not None else (_native.SAVED_VERSION,) * states.size
        self._address = states.ctypes.data
        # Peeking advances a copy here, so the state itself is never touched.
        self._scratch = np.empty_like(states)
        self._scratch_address = self._scratch.ctypes.data

    def _start(self, routine, periods, nan):
        number, _ = _checks.routine(routine)
        policy = _checks.nan_policy(nan)
        self._adopt(_native.started(number, periods, policy))

    def copy(self):
        """An independent filter in the same state."""
        return self._from_states(self._states.copy(), self._versions)

    __copy__ = copy

    def __deepcopy__(self, memo):
        return self.copy()

    def save(self):
        """The portable saved bytes (64 a filter), as the module writes them;
        `load` reads them back, here or on any other platform."""
        return _native.saved(self._states)

    @classmethod
    def load(cls, data):
        """The filter that `save()` gave these bytes for.  ValueError when
        they are not what `save()` gives: a wrong length, or a block that the
        module refuses (wrong tag or version, an unknown routine or NaN
        policy, a field no state can hold) or that are damaged (a checksum
        that does not match).  Bytes of layout version 1, saved before the
        checksum, load too."""
        return cls._loaded(data, "bytes")

    @classmethod
    def _loaded(cls, data, what):
        states = _native.loaded(data, what, one=cls._ONE)
        return cls._from_states(states, _native.layout_versions(data))

    def __reduce__(self):
        return _restored, (type(self), self.save())


class Filter(_States):
    """One live filter: `routine` 'Highpass' or 'SuperSmoother' (any letter
    case), any signed 32-bit `period`, and `nan` 'propagate' or 'skip' (see
    twopole.highpass).

        live = twopole.Filter("SuperSmoother", 20)
        history = live.update(closes)      # float32 array, as super_smoother(closes, 20)
        bar = live.update(2753.2)          # np.float32: the next output
        forming = live.peek(2760.0)        # the output a value would give; live is unchanged

    Updates on any split of a series give the outputs of the whole-series
    call, bit for bit.  Copies (.copy()), pickles and Filter.load(f.save())
    continue from the same state.  A Filter is not safe to update from
    several threads at once.  A NaN output that the arithmetic makes may have
    either sign and any payload: test it with np.isnan.
    """

    __slots__ = ("_io", "_io_address")
    _ONE = True

    def __init__(self, routine, period, *, nan="propagate"):
        period = _checks.period(period)
        self._start(routine, np.array([period], dtype=np.int32), nan)

    def _adopt(self, states, versions=None):
        super()._adopt(states, versions)
        self._io = np.empty(2, dtype=np.float32)  # one input, one output
        self._io_address = self._io.ctypes.data

    @property
    def routine(self):
        """'Highpass' or 'SuperSmoother'."""
        return _native.ROUTINE_NAMES[int(self._states["routine"][0])]

    @property
    def period(self):
        return int(self._states["period"][0])

    @property
    def nan(self):
        """The NaN policy: 'propagate' or 'skip'."""
        return _native.NAN_NAMES[int(self._states["nanPolicy"][0])]

    @property
    def samples(self):
        """Samples taken so far (skipped NaNs not counted)."""
        return int(self._states["samples"][0])

    @property
    def layout_version(self):
        """The layout version of the saved bytes this filter was loaded
        from: 1 for bytes saved before the checksum, 2 since.  A filter
        started here has 2, the version save() always writes."""
        return self._versions[0]

    def _one(self, state, value):
        self._io[0] = value
        _native.stream().TwoPoleAdvance(state, self._io_address, 1, self._io_address + FLOAT_SIZE)
        return self._io[1]

    def update(self, values):
        """Takes a scalar or a 1-D array of new samples (rounded to float32)
        and returns their outputs: np.float32 for a scalar, a float32 array
        for an array, and for a pandas Series a float32 Series with its index,
        named like "SuperSmoother(20)"."""
        if _scalar(values):
            return self._one(self._address, values)
        series = _series(values)
        if series is not None:
            import pandas

            if not pandas.api.types.is_numeric_dtype(series.dtype) or pandas.api.types.is_complex_dtype(series.dtype):
                raise TypeError(f"values: the Series must hold real numbers, not {series.dtype}")
            outputs = self._block(series.to_numpy(dtype=np.float32, na_value=np.nan))
            return pandas.Series(outputs, index=series.index, name=f"{self.routine}({self.period})")
        if np.ndim(values) == 0:
            raise TypeError(f"values must be a real number or a 1-D array, not {type(values).__name__}")
        return self._block(_checks.samples(values, "values"))

    def _block(self, samples):
        if samples.ndim != 1:
            raise ValueError(f"values must be a real number or a 1-D array, not {samples.ndim}-dimensional")
        if samples.size > _native.INT32_MAX:
            raise ValueError(f"values: at most {_native.INT32_MAX} samples an update")
        samples = np.ascontiguousarray(samples)
        output = np.empty(samples.size, dtype=np.float32)
        if samples.size:
            _native.stream().TwoPoleAdvance(self._address, samples.ctypes.data, samples.size, output.ctypes.data)
        return output

    def peek(self, value):
        """The output that one more sample `value` would give, as np.float32;
        the filter is unchanged.  For a bar that is still forming."""
        if not _scalar(value):
            raise TypeError(f"value must be one real number, not {type(value).__name__}")
        self._scratch[...] = self._states
        return self._one(self._scratch_address, value)

    def __repr__(self):
        return (f"twopole.Filter({self.routine!r}, {self.period}, nan={self.nan!r})"
                f"  # {self.samples} samples taken")


class FilterBank(_States):
    """Many live filters of one routine, one for each entry of `periods`
    (repeat a period for many symbols), advanced together through the
    module's many-states path.

        bank = twopole.FilterBank("Highpass", [48] * 5000)
        bank.update(history)    # shape (5000, T): T samples for each filter
        bank.update(bar)        # shape (5000,): one new sample for each filter
        bank.peek(2760.0)       # what one sample would give every filter (unchanged)

    Outputs have the shape of the block given (and its memory order: a
    time-major block, such as a (T, n) panel's transpose, is read where it
    lies and gives a time-major result).  `.peek(block)` gives them
    without changing the filters.  Row k of every update, put end to end, is
    bit for bit the routine on filter k's whole series (a NaN that the
    arithmetic makes may have either sign and any payload: test it with
    np.isnan).

    FilterBank.load(bytes) takes the states of any filters saved one after
    the other, which may mix routines and NaN policies: each state then runs
    its own, `.routines` and `.nans` name each filter's, and `.routine` and
    `.nan` (the common value) raise ValueError for a bank that mixes them.
    """

    __slots__ = ("_sample", "_sample_address")
    _ONE = False

    def __init__(self, routine, periods, *, nan="propagate"):
        values, sequence = _checks.periods(periods, "periods")
        if not sequence:
            raise TypeError("periods must be a 1-D sequence of integers, one for each filter")
        self._start(routine, values, nan)

    @property
    def periods(self):
        """The filters' periods, an int32 array."""
        return self._states["period"].copy()

    @property
    def samples(self):
        """Each filter's count of samples taken (skipped NaNs not counted), an int64 array."""
        return self._states["samples"].copy()

    @property
    def layout_versions(self):
        """The layout version of the saved bytes each filter was loaded from
        (see Filter.layout_version), a tuple."""
        return self._versions

    @property
    def routines(self):
        """Each filter's routine, a tuple of 'Highpass' and 'SuperSmoother'
        (a loaded bank may mix them)."""
        return tuple(_native.ROUTINE_NAMES[number] for number in self._states["routine"].tolist())

    @property
    def nans(self):
        """Each filter's NaN policy, a tuple of 'propagate' and 'skip'."""
        return tuple(_native.NAN_NAMES[number] for number in self._states["nanPolicy"].tolist())

    @property
    def routine(self):
        """The routine all the filters run; ValueError for a bank that mixes
        routines (see .routines)."""
        return self._common(self.routines, "routines")

    @property
    def nan(self):
        """The NaN policy of all the filters; ValueError for a bank that
        mixes policies (see .nans)."""
        return self._common(self.nans, "nans")

    @staticmethod
    def _common(values, plural):
        distinct = sorted(set(values))
        if not distinct:
            raise ValueError("this bank holds no filters")
        if len(distinct) != 1:
            raise ValueError(f"this bank mixes {plural} ({', '.join(distinct)}): see .{plural} for each filter's")
        return distinct[0]

    def __len__(self):
        return self._states.size

    def _adopt(self, states, versions=None):
        super()._adopt(states, versions)
        self._sample = np.empty(1, dtype=np.float32)  # a scalar's sample, read by every state
        self._sample_address = self._sample.ctypes.data

    def _advance(self, states, block):
        n = self._states.size
        if _scalar(block):
            # One sample for every filter: each state reads the same one.
            self._sample[0] = block
            output = np.empty(n, dtype=np.float32)
            _native.stream().TwoPoleAdvanceMany(states, n, self._sample_address, 0, 1, output.ctypes.data, 1)
            return output
        if np.ndim(block) == 0:
            raise TypeError(f"block must be a real number or an array, not {type(block).__name__}")
        samples = _checks.samples(block, "block")
        if samples.ndim not in (1, 2) or samples.shape[0] != n:
            raise ValueError(f"block must be a real number, or of shape ({n},) or ({n}, T) for {n} filters, "
                             f"not {samples.shape}")
        if samples.ndim == 1:
            samples = np.ascontiguousarray(samples)
            output = np.empty(n, dtype=np.float32)
            _native.stream().TwoPoleAdvanceMany(states, n, samples.ctypes.data, 1, 1, output.ctypes.data, 1)
            return output
        steps = samples.shape[1]
        if steps > _native.INT32_MAX:
            raise ValueError(f"block: at most {_native.INT32_MAX} samples a filter an update")
        if steps > 1 and n > 1 and samples.strides[0] == FLOAT_SIZE and samples.strides[1] > 0 \
                and samples.strides[1] % FLOAT_SIZE == 0 and samples.flags.aligned:
            # Time-major (a (T, n) panel's transpose): read where it lies,
            # and the outputs laid out the same way.
            output = np.empty((n, steps), dtype=np.float32, order="F")
            _native.stream().TwoPoleAdvanceColumns(states, n, samples.ctypes.data, samples.strides[1] // FLOAT_SIZE,
                                                   steps, output.ctypes.data, n)
            return output
        # Each filter's row contiguous, the rows at one forward stride: else a copy.
        if (steps > 1 and samples.strides[1] != FLOAT_SIZE) or samples.strides[0] % FLOAT_SIZE \
                or samples.strides[0] < 0 or not samples.flags.aligned:
            samples = np.ascontiguousarray(samples)
        output = np.empty((n, steps), dtype=np.float32)
        if steps:
            _native.stream().TwoPoleAdvanceMany(states, n, samples.ctypes.data, samples.strides[0] // FLOAT_SIZE,
                                                steps, output.ctypes.data, steps)
        return output

    def update(self, block):
        """Takes a scalar (the same new sample for every filter), shape (n,)
        (one new sample for each filter) or (n, T), and returns the outputs,
        float32: shape (n,) for a scalar, else the block's shape."""
        return self._advance(self._address, block)

    def peek(self, block):
        """The outputs `update(block)` would give, leaving the filters unchanged."""
        self._scratch[...] = self._states
        return self._advance(self._scratch_address, block)

    def __repr__(self):
        def shown(values):
            distinct = sorted(set(values))
            return repr(distinct[0]) if len(distinct) == 1 else f"<mixed: {', '.join(distinct)}>"

        return f"twopole.FilterBank({shown(self.routines)}, <{len(self)} periods>, nan={shown(self.nans)})"
