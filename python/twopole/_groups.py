"""A long-format frame (one row per symbol and date) filtered per group, in
a few passes over whole arrays.

The rows are grouped by integer codes, ordered within each group through
one integer key (group code, then the rank of the row's date), and the
groups of one length are filtered together as the rows of a 2-D array, on
the module's many-states path: every state gives the bits of the routine on
its own series, so the result is that of filtering each group by itself.
"""
import ctypes

import numpy as np
import pandas as pd

from . import _arrays, _checks, _pandas, _warnings

# Keys are sorted a 16-bit digit at a time: NumPy sorts 16-bit integers
# stably by radix, in linear time, where a stable sort of wider integers
# compares.
DIGIT_BITS = 16
# A key space at most this many times the row count is ordered by placing
# each row in its slot, when no two rows share a key.
DENSE_SLOTS_PER_ROW = 4


def _keys(frame, argument, label):
    """Column or index level `label` of the frame, as groupby finds one."""
    try:
        hash(label)
    except TypeError:
        raise TypeError(f"{argument} must name one column or index level, not a {type(label).__name__}") from None
    in_columns = label in frame.columns
    in_levels = label is not None and label in frame.index.names
    if in_columns and in_levels:
        raise ValueError(f"{argument}: {label!r} is both a column and an index level of the frame; rename one")
    if in_levels:
        return frame.index.get_level_values(label)
    if not in_columns:
        raise ValueError(f"{argument}: the frame has no column or index level {label!r}")
    column = frame[label]
    if isinstance(column, pd.DataFrame):
        raise ValueError(f"{argument}: the frame has {column.shape[1]} columns named {label!r}")
    return column


def _integer_codes(numbers):
    """pd.factorize's codes (numbered in value order) and count for an
    int64 array, by a table over its range when the values, in steps of
    their greatest common divisor, span at most a few times their count:
    no hashing.  None when they spread wider."""
    low, high = int(numbers.min()), int(numbers.max())
    if high - low >= 2**63:
        return None
    offsets = numbers - low
    step = int(np.gcd.reduce(offsets)) or 1
    span = (high - low) // step + 1
    if span > DENSE_SLOTS_PER_ROW * numbers.size + 4096:
        return None
    if step > 1:
        offsets //= step
    present = np.zeros(span, dtype=bool)
    present[offsets] = True
    numbering = np.cumsum(present, dtype=np.intp) - 1
    return numbering[offsets], int(numbering[-1]) + 1


def _object_codes(objects):
    """pd.factorize of an object array, comparing each distinct object once.

    Rows of one symbol usually hold the very same string object (a CSV
    reader or a repeat shares them), so the rows are first told apart by
    the addresses the array holds, as plain integers; only one object of
    each address is then compared by value, which also merges equal objects
    at different addresses and finds the missing ones."""
    objects = np.ascontiguousarray(objects, dtype=object)
    if not objects.size:
        return np.empty(0, dtype=np.intp), 0
    raw = (ctypes.c_char * objects.nbytes).from_address(objects.ctypes.data)
    addresses = np.frombuffer(raw, dtype=np.intp).astype(np.int64)  # read while `objects` holds every object
    by_address = _integer_codes(addresses)
    if by_address is None:
        # Objects spread through memory: most likely a new one for each row.
        codes, uniques = pd.factorize(objects)
        return codes, len(uniques)
    by_address, distinct = by_address
    representative = np.empty(distinct, dtype=np.intp)
    representative[by_address] = np.arange(objects.size)
    by_value, uniques = pd.factorize(objects[representative])
    return by_value[by_address], uniques.size


def _level(frame, label):
    """(codes, level values) of index level `label` when the index is a
    MultiIndex, which holds its rows as codes already; else None."""
    index = frame.index
    if not isinstance(index, pd.MultiIndex) or label is None or label not in index.names:
        return None
    k = index.names.index(label)
    return index.codes[k], index.levels[k]


def group_codes(keys, level=None):
    """(codes, count): each row's group number below `count`, -1 where the
    key is missing (NaN, None, NaT, pd.NA), as groupby drops them."""
    if level is not None:
        codes, values = level
        return np.asarray(codes, dtype=np.intp), len(values)
    array = keys.array
    if isinstance(array, pd.Categorical):
        return array.codes.astype(np.intp), len(array.categories)
    if keys.dtype == object:
        return _object_codes(keys.to_numpy())
    if isinstance(keys.dtype, np.dtype) and keys.dtype.kind in "bi" and len(keys):
        found = _integer_codes(keys.to_numpy().astype(np.int64, copy=False))
        if found is not None:
            return found
    codes, uniques = pd.factorize(keys)
    return codes, len(uniques)


def _integer_view(keys):
    """(int64 values that sort as the keys do, missing mask) for integer,
    bool, datetime and timedelta keys; None for the others."""
    dtype = keys.dtype
    if isinstance(dtype, pd.DatetimeTZDtype):
        numbers = keys.to_numpy(dtype="datetime64[ns]").view(np.int64)
    elif isinstance(dtype, np.dtype) and dtype.kind in "mM":
        numbers = keys.to_numpy().view(np.int64)
    elif isinstance(dtype, np.dtype) and (dtype.kind in "bi" or (dtype.kind == "u" and dtype.itemsize < 8)):
        return keys.to_numpy().astype(np.int64, copy=False), None
    else:
        return None
    missing = numbers == np.iinfo(np.int64).min  # NaT
    return numbers, (missing if missing.any() else None)


def order_ranks(keys, groups, level=None):
    """(ranks, bound): int64 ranks below `bound` that sort as the keys sort
    in sort_values (missing keys last), equal keys equal ranks, and small
    enough that group * bound + rank fits in int64.

    Integer-like keys (dates) are ranked by their offset from the smallest,
    in steps of their greatest common divisor (a day, for daily dates):
    no hashing.  Other keys, or offsets too wide, are ranked by pd.factorize."""
    limit = 2**62 // max(groups, 1)
    if level is not None and level[1].is_monotonic_increasing and len(level[1]) < limit:
        # A MultiIndex level whose values are sorted: its codes are ranks.
        codes, values = level
        ranks = codes.astype(np.int64)  # a copy: the index keeps its codes
        ranks[ranks < 0] = len(values)
        return ranks, len(values) + 1
    view = _integer_view(keys)
    if view is not None:
        numbers, missing = view
        present = numbers if missing is None else numbers[~missing]
        if not present.size:
            return np.zeros(numbers.size, dtype=np.int64), 1
        low, high = int(present.min()), int(present.max())
        if high - low < 2**63:
            offsets = numbers - low  # wraps only where a NaT is, which is overwritten
            step = int(np.gcd.reduce(offsets if missing is None else offsets[~missing])) or 1
            bound = (high - low) // step + 1 + (missing is not None)
            if bound <= limit:
                if step > 1:
                    offsets //= step
                if missing is not None:
                    offsets[missing] = bound - 1
                return offsets, bound
    codes, uniques = pd.factorize(keys, sort=True)
    ranks = codes.astype(np.int64)
    ranks[codes < 0] = len(uniques)
    return ranks, len(uniques) + 1


def stable_argsort(key, bound):
    """np.argsort(key, kind="stable") for non-negative int64 keys below
    `bound`, a 16-bit digit at a time from the lowest (each pass a stable
    radix sort)."""
    order = None
    shift = 0
    while order is None or (bound - 1) >> shift:
        digits = ((key if order is None else key[order]) >> shift) & (2**DIGIT_BITS - 1)
        step = np.argsort(digits.astype(np.uint16), kind="stable")
        order = step if order is None else order[step]
        shift += DIGIT_BITS
    return order


def _in_order(key):
    return key.size < 2 or bool(np.all(key[1:] >= key[:-1]))


def grouped_rows(codes, groups, ranks, bound):
    """Positions of the rows of known group, sorted stably by (code, rank):
    grouped in code order, each group in rank order, rows of equal rank in
    frame order.  `ranks` None: each group in frame order."""
    known = codes >= 0
    rows = None if known.all() else np.flatnonzero(known)
    codes = codes.astype(np.int64, copy=False) if rows is None else codes[rows].astype(np.int64)
    if ranks is None:
        order = np.arange(codes.size) if _in_order(codes) else stable_argsort(codes, groups)
        return order if rows is None else rows[order]
    ranks = ranks if rows is None else ranks[rows]
    key = codes * bound + ranks
    if _in_order(key):
        order = np.arange(key.size)
    else:
        order = None
        slots = groups * bound
        if slots <= DENSE_SLOTS_PER_ROW * key.size + 4096:
            # Each row to its key's slot: when no two rows share a key, the
            # filled slots, in slot order, are the sorted rows.
            placed = np.full(slots, -1, dtype=np.int32 if key.size < 2**31 else np.int64)
            placed[key] = np.arange(key.size)
            filled = placed[placed >= 0]
            if filled.size == key.size:
                order = filled
        if order is None:
            order = stable_argsort(codes, groups)
            within = ranks[order]
            same = codes[order]
            if not np.all((within[1:] >= within[:-1]) | (same[1:] != same[:-1])):
                # Some group is out of date order: sort on the whole key.
                order = stable_argsort(key, groups * bound)
    return order if rows is None else rows[order]


def _newest_first(frame, by, codes, rows):
    """Whether, taken in frame order, each group's index labels never rise
    and somewhere fall (a frame listed newest first)."""
    index = frame.index
    if by in index.names:
        if index.nlevels == 1:
            return False
        index = index.droplevel(by)
    if isinstance(index, pd.MultiIndex) or len(index) < 2 or index.is_monotonic_increasing:
        return False
    try:
        ranks, _ = order_ranks(index, 1)
    except TypeError:  # labels that do not sort
        return False
    within = ranks[rows]
    same = codes[rows][1:] == codes[rows][:-1]
    return bool(np.all(within[1:][same] <= within[:-1][same]) and np.any(within[1:][same] < within[:-1][same]))


def _element(keys, position):
    return keys.iloc[position] if isinstance(keys, pd.Series) else keys[position]


def filtered(frame, routine, period, by, value, order, nan, threads):
    if not isinstance(frame, pd.DataFrame):
        kind = type(frame).__name__
        if type(frame).__module__.startswith("dask"):
            raise TypeError(f"frame: filter_groups filters one pandas DataFrame, not a Dask {kind}; for Dask, "
                            f"shuffle by the group and map the partitions: "
                            f"ddf.shuffle(by).map_partitions(twopole.filter_groups, ...)")
        raise TypeError(f"frame must be a pandas DataFrame, not {kind}")
    number, name = _checks.routine(routine)
    periods, sweep = _checks.periods(period)
    _checks.nan_policy(nan)
    _checks.threads(threads)
    groups_of = _keys(frame, "by", by)
    order_of = None if order is None else _keys(frame, "order", order)
    samples_of = _keys(frame, "value", value)
    for argument, label in (("order", order), ("value", value)):
        if label is not None and label == by:
            raise ValueError(f"{argument}: {label!r} is also `by`; `by` names the groups, `value` the samples "
                             f"and `order` their order within each group, three different columns")
    if not pd.api.types.is_numeric_dtype(samples_of.dtype) or pd.api.types.is_complex_dtype(samples_of.dtype):
        raise TypeError(f"value: column {value!r} must hold real numbers, not {samples_of.dtype}")

    codes, groups = group_codes(groups_of, _level(frame, by))
    if order_of is None:
        rows = grouped_rows(codes, groups, None, 1)
        if _newest_first(frame, by, codes, rows):
            _pandas.warn_newest_first(
                "frame: without `order`, each group's rows are taken in frame order, and along them the index "
                "decreases, so each series runs newest first; pass order= (the date column or index level), "
                "or frame.sort_index() first")
    else:
        ranks, bound = order_ranks(order_of, groups, _level(frame, order))
        rows = grouped_rows(codes, groups, ranks, bound)

    samples = samples_of.to_numpy(dtype=np.float32, na_value=np.nan)[rows]
    lengths = np.bincount(codes + 1, minlength=groups + 1)[1:]  # code -1, no group, counted apart
    lengths = lengths[lengths > 0]
    starts = np.cumsum(lengths) - lengths
    outputs = np.empty((periods.size, rows.size), dtype=np.float32)
    poisoned = None   # (the frame's row of the first NaN that poisons its group, from which output)
    for length in np.unique(lengths).tolist():
        # The groups of this length, one row each of a 2-D array.
        firsts = starts[lengths == length]
        if firsts.size == lengths.size:
            where = slice(None)
            block = samples.reshape(firsts.size, length)
        else:
            where = (firsts[:, None] + np.arange(length)).ravel()
            block = samples[where].reshape(firsts.size, length)
        result = _arrays.filtered(number, name, block, period, -1, nan, threads, label=False)
        if poisoned is None and _checks.nan_policy(nan) == 0:
            found = _arrays.poisoned(block, result.reshape((periods.size,) + block.shape), 1, True)
            if found is not None:
                poisoned = (rows[firsts[found[0][0]] + found[0][1]], found[1])
        result = result.reshape(periods.size, -1)
        for k in range(periods.size):  # one period at a time: NumPy scatters 1-D arrays faster
            outputs[k][where] = result[k]

    if poisoned is not None:
        row, start = poisoned
        _warnings.warn(f"filter_groups: value {value!r} is NaN at the row labelled {frame.index[row]!r} (row {row}, "
                       f"group {_element(groups_of, row)!r}), and under the default nan='propagate' every later "
                       f"output of its group (from the group's sample {start} on, counting from 0) is NaN; pass "
                       f"nan='skip' to filter past missing samples", RuntimeWarning)
    everything = np.full((periods.size, len(frame)), np.nan, dtype=np.float32)
    for k in range(periods.size):
        everything[k][rows] = outputs[k]
    labels = _pandas.labels(name, periods)
    if not sweep:
        return pd.Series(everything[0], index=frame.index, name=labels[0])
    return pd.DataFrame(everything.T, index=frame.index, columns=pd.Index(labels, name=_pandas.FILTER_LEVEL))
