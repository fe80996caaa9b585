"""Times twopole.filter_groups, the per-symbol filter of a long-format frame
(and the function Dask maps over each partition), against the plain way:
pandas' two-key sort_values and one call a group.

    /usr/bin/python3 bench/python_groups.py [--quick]

The table is 2,000 symbols x 2,520 business days (5,040,000 rows: symbol
strings, datetime64 dates, float64 closes) in several arrangements; --quick
takes 200 x 252.  Every result is checked, bit for bit, against the plain
way.  Each figure is the best of several repeats.
"""
import sys
import timeit
from pathlib import Path

import numpy as np
import pandas as pd

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "python"))
import twopole  # noqa: E402
from twopole import _threads  # noqa: E402


def plain(frame, period):
    """The plain way: rows sorted by (symbol, date) with pandas, then the
    routine on each symbol's rows."""
    keys = ["symbol", "date"]
    rows = frame[keys].reset_index(drop=True).sort_values(keys, kind="stable").index.to_numpy()
    samples = frame.close.to_numpy(dtype=np.float32)[rows]
    groups = frame.symbol.to_numpy()[rows]
    output = np.empty(len(frame), dtype=np.float32)
    starts = np.flatnonzero(np.r_[True, groups[1:] != groups[:-1]])
    for start, end in zip(starts.tolist(), np.r_[starts[1:], len(frame)].tolist()):
        output[rows[start:end]] = twopole.super_smoother(samples[start:end], period)
    return output


def table(symbols, days, seed=7):
    rng = np.random.default_rng(seed)
    names = np.array([f"S{k:04}" for k in range(symbols)], dtype=object)
    dates = pd.bdate_range("2000-01-03", periods=days).to_numpy()
    closes = 100.0 * np.cumprod(1.0 + rng.normal(0.0, 0.01, (symbols, days)), axis=1)
    return pd.DataFrame({"symbol": np.repeat(names, days), "date": np.tile(dates, symbols),
                         "close": closes.ravel()})


def best(call, repeat):
    call()
    return min(timeit.repeat(call, number=1, repeat=repeat))


def row(label, seconds, versus=None):
    ratio = f"  {versus / seconds:6.1f}x faster than the plain way" if versus else ""
    print(f"  {label:<62} {seconds * 1e3:9.1f} ms{ratio}")


def main():
    quick = "--quick" in sys.argv
    symbols, days = (200, 252) if quick else (2000, 2520)
    repeat = 1 if quick else 5
    print(f"pandas {pd.__version__}, numpy {np.__version__}, {_threads.cores()} cores; "
          f"library {twopole.library_path()}")
    ordered = table(symbols, days)
    rng = np.random.default_rng(1)
    shuffled = ordered.iloc[rng.permutation(len(ordered))]
    # The same symbols as strings made one row at a time (no two rows share
    # a string object), and as a categorical column.
    one_string_a_row = shuffled.assign(symbol=[symbol[:1] + symbol[1:] for symbol in shuffled.symbol])
    arrangements = [
        ("rows shuffled", shuffled),
        ("rows by symbol, then date", ordered),
        ("rows by date, then symbol (a panel stacked by date)", ordered.sort_values(["date", "symbol"])),
        ("rows shuffled, symbols categorical", shuffled.astype({"symbol": "category"})),
        ("rows shuffled, a string object for each row", one_string_a_row),
    ]
    print(f"filter_groups(frame, 'SuperSmoother', 20, by='symbol', value='close', order='date'), "
          f"{symbols:,} symbols x {days:,} days = {symbols * days:,} rows")
    for label, frame in arrangements:
        expected = plain(frame, 20)

        def call():
            return twopole.filter_groups(frame, "SuperSmoother", 20, by="symbol", value="close", order="date")

        result = call()
        assert np.array_equal(result.to_numpy().view(np.uint32), expected.view(np.uint32)), label
        ours = best(call, repeat)
        theirs = best(lambda: plain(frame, 20), 1 if quick else 2) if label == "rows shuffled" else None
        if theirs:
            row(f"{label}: the plain way", theirs)
        row(f"{label}", ours, theirs)

    periods = [10, 20, 48]
    swept = best(lambda: twopole.filter_groups(shuffled, "SuperSmoother", periods, by="symbol", value="close",
                                               order="date"), repeat)
    row(f"rows shuffled, a sweep of {len(periods)} periods", swept)
    indexed = shuffled.set_index(["symbol", "date"])
    levels = best(lambda: twopole.filter_groups(indexed, "SuperSmoother", 20, by="symbol", value="close",
                                                order="date"), repeat)
    row("rows shuffled, symbol and date index levels", levels)


if __name__ == "__main__":
    main()
