"""Helpers for data split across partitions (pandas, Dask): they arrange the
calls, the library does every step of the arithmetic.

filter_groups filters a long-format frame per symbol, and serves Dask
through map_partitions once each symbol's rows share a partition.
filter_partitions continues one filter through a Dask Series, partition
after partition, each starting from the saved state of the one before.
"""
import numpy as np

from . import _arrays, _checks
from ._live import Filter


def filter_groups(frame, routine, period, *, by, value, order=None, nan="propagate"):
    """Filters `frame[value]` separately for each group of `frame[by]`
    (a long-format frame: one row per symbol and date), each group's rows
    taken in the order of `frame[order]` when given, else in frame order.

    Returns a float32 Series with the frame's index, in its row order, named
    like "SuperSmoother(20)"; each value is the filter's output at that row
    of its group's series.  With Dask, once each group's rows are in one
    partition (`ddf.shuffle(by)`):

        shuffled.map_partitions(twopole.filter_groups, "SuperSmoother", 20, by="symbol",
                                value="close", order="date", meta=("SuperSmoother(20)", "f4"))
    """
    import pandas as pd

    number, name = _checks.routine(routine)
    period = _checks.period(period)
    _checks.nan_policy(nan)
    for argument, column in (("by", by), ("value", value), ("order", order)):
        if column is not None and column not in frame.columns:
            raise ValueError(f"{argument}: the frame has no column {column!r}")
    keys = [by] if order is None else [by, order]
    # Positions of the rows grouped, and in order within each group (stable,
    # so equal dates keep their frame order).
    sorted_rows = frame[keys].reset_index(drop=True).sort_values(keys, kind="stable").index.to_numpy()
    samples = frame[value].to_numpy(dtype=np.float32, na_value=np.nan)[sorted_rows]
    groups = frame[by].to_numpy()[sorted_rows]
    output = np.empty(len(frame), dtype=np.float32)
    if len(frame):
        starts = np.flatnonzero(np.r_[True, groups[1:] != groups[:-1]])
        ends = np.r_[starts[1:], len(frame)]
        for start, end in zip(starts.tolist(), ends.tolist()):
            output[sorted_rows[start:end]] = _arrays.filtered(number, name, samples[start:end], period, -1, nan,
                                                              1)
    return pd.Series(output, index=frame.index, name=f"{name}({period})")


def _continued(live, part):
    """One partition's outputs, and the filter after it (passed to the next
    partition's task as its pickle: the module's saved bytes)."""
    import pandas as pd

    live = live.copy()
    outputs = live.update(part.to_numpy(dtype=np.float32, na_value=np.nan))
    return pd.Series(outputs, index=part.index, name=f"{live.routine}({live.period})"), live


def filter_partitions(series, routine, period, *, nan="propagate"):
    """Filters a Dask Series whose partitions, in order, are one long series
    in time order: each partition continues from the saved state of the one
    before, so the result is bit for bit the whole-series call.

    Returns a Dask Series with the same divisions, float32, named like
    "Highpass(48)".  The partitions are filtered one after another (each
    needs the state the one before leaves), but no worker holds more than
    one partition.
    """
    import dask
    import dask.dataframe as dd
    import pandas as pd

    live = Filter(routine, period, nan=nan)
    meta = pd.Series([], dtype=np.float32, name=f"{live.routine}({live.period})")
    outputs = []
    for part in series.to_delayed():
        output, live = dask.delayed(_continued, nout=2, pure=True)(live, part)
        outputs.append(output)
    return dd.from_delayed(outputs, meta=meta, divisions=series.divisions)
