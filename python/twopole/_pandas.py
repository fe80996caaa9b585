"""pandas in, pandas out: the same index, the columns labelled.  Imported only
when a pandas object is passed, so the module works without pandas.

Results are labelled as the filter that made them, "Highpass(20)": the name
of a Series, and in a sweep the columns (a Series swept) or the outer column
level, named "filter" (a DataFrame swept, its own columns inside), so that
`swept["Highpass(20)"]` is exactly the single-period result.
"""
import numpy as np
import pandas as pd

from . import _arrays, _checks, _warnings

FILTER_LEVEL = "filter"


def labels(name, periods):
    """The result labels of a routine at each of `periods`: "Highpass(20)"."""
    return [f"{name}({int(p)})" for p in periods]


def values(obj, argument="x"):
    """The samples of a Series or DataFrame as float32 (missing values of the
    nullable dtypes as NaN); TypeError for a column that is not numeric."""
    columns = [obj] if isinstance(obj, pd.Series) else [obj.iloc[:, k] for k in range(obj.shape[1])]
    for column in columns:
        if not pd.api.types.is_numeric_dtype(column.dtype) or pd.api.types.is_complex_dtype(column.dtype):
            label = f"column {column.name!r}" if isinstance(obj, pd.DataFrame) else "the Series"
            raise TypeError(f"{argument}: {label} must hold real numbers, not {column.dtype}")
    return obj.to_numpy(dtype=np.float32, na_value=np.nan)


def warn_newest_first(message):
    """Warns, pointing at the caller's line outside this package: the rows of
    a series are filtered in the order they are listed, so data listed newest
    first is filtered backwards."""
    _warnings.warn(message, UserWarning)


def row_label(x, index):
    """The sample at `index` of a Series's or DataFrame's samples, named by
    its row label (and column), for a warning."""
    label = x.index[index[0]]
    row = f"the row labelled {label if isinstance(label, pd.Timestamp) else repr(label)} (row {index[0]})"
    return f"x at {row}" if isinstance(x, pd.Series) else f"x[{x.columns[index[1]]!r}] at {row}"


def decreasing(index):
    """Whether `index` runs strictly downward somewhere and never upward: a
    series listed newest first."""
    return len(index) > 1 and index.is_monotonic_decreasing and not index.is_monotonic_increasing


def run(routine, name, x, period, axis, nan, threads):
    if not (isinstance(axis, (int, np.integer)) and not isinstance(axis, bool) and axis in (0, -1)):
        raise ValueError(f"axis: a pandas {type(x).__name__} is filtered along its index, so axis must be 0 "
                         f"or -1, not {axis!r} (pass x.to_numpy() to choose another axis)")
    periods, sweep = _checks.periods(period)
    samples = values(x)
    result = _arrays.filtered(routine, name, samples, _checks.Periods(periods, sweep), 0, nan, threads,
                              label=lambda index: row_label(x, index))
    if decreasing(x.index):
        warn_newest_first(f"x: the {type(x).__name__}'s index decreases, so its rows, filtered in the order "
                          f"they are listed, run newest first; pass x.sort_index() to filter oldest first")
    if isinstance(x, pd.Series):
        if not sweep:
            return pd.Series(result, index=x.index, name=labels(name, periods)[0])
        return pd.DataFrame(result.T, index=x.index, columns=pd.Index(labels(name, periods), name=FILTER_LEVEL))
    if not sweep:
        return pd.DataFrame(result, index=x.index, columns=x.columns)
    # result[k] is (time, column) for periods[k]; the columns go (filter, column).
    data = np.moveaxis(result, 0, 1).reshape(len(x.index), periods.size * len(x.columns))
    return pd.DataFrame(data, index=x.index, columns=swept_columns(labels(name, periods), x.columns))


def swept_columns(filters, inner):
    """(filter, *inner levels) columns: each of `filters` over all of `inner`."""
    repeated = np.arange(len(filters) * len(inner)) % max(len(inner), 1)
    if isinstance(inner, pd.MultiIndex):
        levels = [inner.get_level_values(k).take(repeated) for k in range(inner.nlevels)]
        names = list(inner.names)
    else:
        levels, names = [inner.take(repeated)], [inner.name]
    outer = np.repeat(np.array(filters, dtype=object), len(inner))
    return pd.MultiIndex.from_arrays([outer] + levels, names=[FILTER_LEVEL] + names)
