"""Helpers for data split across partitions (pandas, Dask): they arrange the
calls, the library does every step of the arithmetic.

filter_groups filters a long-format frame per symbol, and serves Dask
through map_partitions once each symbol's rows share a partition.
filter_partitions continues one filter through a Dask Series, partition
after partition, each starting from the saved state of the one before.
"""
import numpy as np

from . import _checks
from ._live import Filter


def filter_groups(frame, routine, period, *, by, value, order=None, nan="propagate", threads=None):
    """Filters `frame[value]` separately for each group of `by` (a
    long-format frame: one row per symbol and date), each group's rows taken
    in the order of `order` when given, else in frame order.

    `by` and `order` each name a column or an index level (as groupby finds
    them; a name that is both is an error).  Rows of equal `order` keep
    their frame order; rows whose `order` is missing come last in their
    group, as sort_values puts them.  `value` is a column of real numbers,
    rounded to float32.  `by`, `order` and `value` must be three different
    names.

    Rows whose `by` is missing (NaN, None, NaT, pd.NA alike) belong to no
    group, as groupby drops them by default: their outputs are NaN, and the
    other groups are as if those rows were not there.

    Returns a float32 Series with the frame's index, in its row order, named
    like "SuperSmoother(20)"; each value is the filter's output at that row
    of its group's series, bit for bit `super_smoother(that group's values
    in order, 20)`.  With a sequence of periods (a sweep), a DataFrame with
    one column per period, named like "SuperSmoother(10)" (the columns'
    name is "filter").  `nan` and `threads` are as in twopole.highpass.

    Without `order`, a frame whose index, along each group's rows, only
    ever decreases (data listed newest first) gets a UserWarning: its
    series would be filtered backwards.  Pass `order=`, or sort first.

    With Dask, once each group's rows are in one partition (`ddf.shuffle(by)`):

        shuffled.map_partitions(twopole.filter_groups, "SuperSmoother", 20, by="symbol",
                                value="close", order="date", meta=("SuperSmoother(20)", "f4"))

    and for a sweep, meta=pd.DataFrame({"SuperSmoother(10)": [], "SuperSmoother(20)": []}, dtype="f4").
    """
    from . import _groups

    return _groups.filtered(frame, routine, period, by, value, order, nan, threads)


def _continued(live, part):
    """One partition's outputs, and the filter after it (passed to the next
    partition's task as its pickle: the module's saved bytes)."""
    import pandas as pd

    from . import _pandas

    if _pandas.decreasing(part.index):
        _pandas.warn_newest_first("series: a partition's index decreases, so its rows, filtered in the order "
                                  "they are listed, run newest first; sort the series oldest first")
    live = live.copy()
    outputs = live.update(part.to_numpy(dtype=np.float32, na_value=np.nan))
    return pd.Series(outputs, index=part.index, name=f"{live.routine}({live.period})"), live


def _partitioned_series(series):
    """Refuses, at the call, what the partitions' tasks could not filter."""
    import dask.dataframe as dd
    import pandas as pd

    if isinstance(series, dd.DataFrame):
        raise TypeError("series: filter_partitions continues one filter through a Dask Series, not a Dask "
                        "DataFrame; pass one column (ddf['close']), or for many columns one call each")
    if isinstance(series, dd.Index):
        raise TypeError("series must be a Dask Series, not a Dask Index")
    if isinstance(series, (pd.Series, pd.DataFrame)):
        raise TypeError(f"series: a pandas {type(series).__name__} is in one piece; filter it with "
                        f"twopole.highpass or twopole.super_smoother, or partition it with dd.from_pandas")
    if not isinstance(series, dd.Series):
        raise TypeError(f"series must be a Dask Series, not {type(series).__name__}")
    dtype = series.dtype
    if not pd.api.types.is_numeric_dtype(dtype) or pd.api.types.is_complex_dtype(dtype):
        raise TypeError(f"series must hold real numbers, not {dtype}")


def filter_partitions(series, routine, period, *, nan="propagate"):
    """Filters a Dask Series whose partitions, in order, are one long series
    in time order: each partition continues from the saved state of the one
    before, so the result is bit for bit the whole-series call.

    Returns a Dask Series with the same divisions, float32, named like
    "Highpass(48)".  The partitions are filtered one after another (each
    needs the state the one before leaves), but no worker holds more than
    one partition.

    Every argument is checked at the call, before any task runs: `series`
    must be a Dask Series of real numbers (a Dask DataFrame, a pandas
    object or text is a TypeError naming it), and `routine`, `period` and
    `nan` as for twopole.Filter.  A partition whose index decreases (data
    listed newest first) gets a UserWarning where its task runs.
    """
    import dask
    import dask.dataframe as dd
    import pandas as pd

    _partitioned_series(series)
    _checks.period(period)
    live = Filter(routine, period, nan=nan)
    meta = pd.Series([], dtype=np.float32, name=f"{live.routine}({live.period})")
    outputs = []
    for part in series.to_delayed():
        output, live = dask.delayed(_continued, nout=2, pure=True)(live, part)
        outputs.append(output)
    return dd.from_delayed(outputs, meta=meta, divisions=series.divisions)
