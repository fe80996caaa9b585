"""pandas in, pandas out: labels kept, the same bits as the arrays; and the
per-symbol helper for long-format frames."""
import subprocess
import sys
import warnings

import numpy as np
import pytest

import twopole
from conftest import ROOT, SAMPLE, bits

pd = pytest.importorskip("pandas")


@pytest.fixture(scope="module")
def djia():
    return pd.read_csv(SAMPLE, parse_dates=["date"], index_col="date")


@pytest.fixture(scope="module")
def frame(djia):
    close = djia.close
    return pd.DataFrame({"dow": close, "half": close / 2, "lagged": close.shift(3)},
                        columns=pd.Index(["dow", "half", "lagged"], name="symbol"))


def test_a_series_gives_a_series_with_its_index_named_by_the_filter(djia):
    result = twopole.super_smoother(djia.close, 20)
    assert isinstance(result, pd.Series) and result.name == "SuperSmoother(20)"
    assert result.index.equals(djia.index) and result.dtype == np.float32
    assert np.array_equal(bits(result), bits(twopole.super_smoother(djia.close.to_numpy(), 20)))
    assert twopole.highpass(djia.close, 48).name == "Highpass(48)"


def test_a_dataframe_is_filtered_column_by_column_along_its_index(frame):
    result = twopole.highpass(frame, 48, nan="skip")
    assert isinstance(result, pd.DataFrame)
    assert result.index.equals(frame.index) and result.columns.equals(frame.columns)
    for column in frame:
        assert np.array_equal(bits(result[column]), bits(twopole.highpass(frame[column].to_numpy(), 48,
                                                                         nan="skip"))), column


def test_sweeps_are_labelled_like_single_period_results(djia, frame):
    periods = [5, 20, 48]
    labels = ["SuperSmoother(5)", "SuperSmoother(20)", "SuperSmoother(48)"]
    swept = twopole.super_smoother(djia.close, periods)
    assert list(swept.columns) == labels and swept.columns.name == "filter"
    assert swept.index.equals(djia.index)
    both = twopole.super_smoother(frame, periods)
    assert both.columns.names == ["filter", "symbol"]
    assert list(both.columns) == [(label, c) for label in labels for c in frame.columns]
    for period, label in zip(periods, labels):
        one = twopole.super_smoother(djia.close, period)
        assert swept[label].name == one.name and np.array_equal(bits(swept[label]), bits(one))
        # The outer level selects exactly the single-period frame.
        pd.testing.assert_frame_equal(both[label], twopole.super_smoother(frame, period), check_exact=True)
    # Columns of several levels stay inside the filter's level.
    layered = frame.set_axis(pd.MultiIndex.from_tuples([("a", 1), ("a", 2), ("b", 1)], names=["x", "y"]), axis=1)
    result = twopole.highpass(layered, [10, 20])
    assert result.columns.names == ["filter", "x", "y"]
    assert list(result.columns[:3]) == [("Highpass(10)", "a", 1), ("Highpass(10)", "a", 2), ("Highpass(10)", "b", 1)]
    pd.testing.assert_frame_equal(result["Highpass(20)"], twopole.highpass(layered, 20), check_exact=True)


def test_an_index_listed_newest_first_warns_and_names_the_fix(djia):
    newest_first = djia.close[::-1]
    with pytest.warns(UserWarning, match=r"index decreases.*x\.sort_index\(\)") as caught:
        result = twopole.highpass(newest_first, 20)
    assert caught[0].filename == __file__  # the warning points at the caller's line
    # The rows are still filtered as listed: the warning changes nothing.
    assert np.array_equal(bits(result), bits(twopole.highpass(newest_first.to_numpy(), 20)))
    countdown = pd.DataFrame({"a": np.arange(5.0)}, index=[9, 7, 5, 3, 1])
    with pytest.warns(UserWarning, match="DataFrame's index decreases"):
        twopole.super_smoother(countdown, [3, 4])


@pytest.mark.parametrize("index", [
    pd.date_range("2020-01-01", periods=4),           # oldest first
    pd.Index([3, 1, 2, 0]),                           # not sorted either way
    pd.Index([5, 5, 5, 5]),                           # one label throughout
    pd.Index([2, 2, 1, 4]),                           # falls, then rises
    pd.Index([5]),                                    # one row
], ids=["ascending", "unsorted", "constant", "falls-then-rises", "one-row"])
def test_other_indexes_do_not_warn(index):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        twopole.highpass(pd.Series(np.arange(float(len(index))), index=index), 3)


def test_pct_change_needs_skip(djia):
    # pct_change starts with NaN, which under the default policy ends the series.
    returns = djia.close.pct_change()
    assert twopole.highpass(returns, 20).isna().sum() == 2526
    skipped = twopole.highpass(returns, 20, nan="skip")
    assert skipped.isna().sum() == 1
    assert np.array_equal(bits(skipped[1:]), bits(twopole.highpass(returns[1:].to_numpy(), 20)))


def test_nullable_and_integer_columns(djia):
    close = djia.close.iloc[:50]
    nullable = close.astype("Float64")
    nullable.iloc[10] = pd.NA
    expected = close.to_numpy().copy()
    expected[10] = np.nan
    assert np.array_equal(bits(twopole.super_smoother(nullable, 5, nan="skip")),
                          bits(twopole.super_smoother(expected, 5, nan="skip")))
    assert np.array_equal(bits(twopole.highpass(close.round().astype("int64"), 5)),
                          bits(twopole.highpass(close.round().to_numpy(), 5)))


@pytest.mark.parametrize("make, error, words", [
    (lambda s: twopole.highpass(s.to_frame().assign(name="x"), 5), TypeError, "column 'name' must hold real numbers"),
    (lambda s: twopole.highpass(s.astype(str), 5), TypeError, "the Series must hold real numbers"),
    (lambda s: twopole.highpass(s.to_frame(), 5, axis=1), ValueError, "filtered along its index"),
])
def test_bad_pandas_inputs(djia, make, error, words):
    with pytest.raises(error, match=words):
        make(djia.close)


def long_format(djia, symbols=5):
    """(date, symbol, close) rows of several made-up symbols, shuffled."""
    parts = [pd.DataFrame({"date": djia.index, "symbol": f"S{k}", "close": djia.close.to_numpy() * (1 + k / 10)})
             for k in range(symbols)]
    return pd.concat(parts, ignore_index=True).sample(frac=1.0, random_state=1)


def test_filter_groups_filters_each_symbol_in_date_order(djia):
    frame = long_format(djia)
    frame.loc[frame.index[::97], "close"] = np.nan
    result = twopole.filter_groups(frame, "SuperSmoother", 20, by="symbol", value="close", order="date",
                                   nan="skip")
    assert result.name == "SuperSmoother(20)" and result.index.equals(frame.index)
    for symbol, rows in frame.groupby("symbol"):
        rows = rows.sort_values("date")
        assert np.array_equal(bits(result[rows.index]),
                              bits(twopole.super_smoother(rows.close.to_numpy(), 20, nan="skip"))), symbol
    with pytest.raises(ValueError, match="value: the frame has no column or index level 'price'"):
        twopole.filter_groups(frame, "Highpass", 20, by="symbol", value="price")


def per_group(frame, routine, period, by, value, order=None, nan="propagate"):
    """The plain per-group call: each group of `by` (missing keys dropped),
    its rows stably sorted by `order` (missing last), filtered by itself."""
    function = {"Highpass": twopole.highpass, "SuperSmoother": twopole.super_smoother}[routine]
    flat = frame.reset_index()
    expected = np.full(len(frame), np.nan, dtype=np.float32)
    for _, rows in flat.groupby(by, sort=False, observed=True):
        if order is not None:
            rows = rows.sort_values(order, kind="stable", na_position="last")
        expected[rows.index] = function(rows[value].to_numpy(), period, nan=nan)
    return expected


def panel(symbols=6, days=60, seed=0):
    """(symbol, date, close) rows: every symbol on every business day, in
    symbol then date order."""
    rng = np.random.default_rng(seed)
    dates = pd.bdate_range("2001-01-01", periods=days)
    closes = 100 * np.cumprod(1 + rng.normal(0, 0.01, (symbols, days)), axis=1)
    return pd.DataFrame({"symbol": np.repeat([f"S{k}" for k in range(symbols)], days),
                         "date": np.tile(dates, symbols), "close": closes.ravel()})


def ragged(seed=0):
    """Groups of different lengths, dates repeated and missing (NaT), gaps
    in the closes, shuffled."""
    rng = np.random.default_rng(seed)
    n = 900
    frame = pd.DataFrame({"symbol": rng.choice(["A", "B", "C", "D", "E"], n, p=[.4, .3, .2, .07, .03]),
                          "date": pd.Timestamp("2010-01-01") + pd.to_timedelta(rng.integers(0, 200, n), unit="D"),
                          "close": rng.normal(50, 3, n)})
    frame.loc[rng.random(n) < 0.02, "date"] = pd.NaT
    frame.loc[rng.random(n) < 0.02, "close"] = np.nan
    return frame


GROUPED_FRAMES = {
    # Unique (symbol, date) keys in every arrangement a table comes in.
    "shuffled": lambda: panel().sample(frac=1.0, random_state=1),
    "symbol-then-date": lambda: panel(),
    "date-then-symbol": lambda: panel().sort_values(["date", "symbol"]),
    "newest-last-shuffled-symbols": lambda: panel(symbols=3).assign(symbol=lambda f: f.symbol.map(
        {"S0": "z", "S1": "a", "S2": "m"})).sample(frac=1.0, random_state=2),
    # Repeated dates: in order within each group, then shuffled.
    "repeated-in-order": lambda: ragged().sort_values("date", kind="stable"),
    "repeated-shuffled": lambda: ragged(),
    # Symbols as integers, as categories (one never used), dates as wide integers.
    "integer-symbols": lambda: ragged().assign(symbol=lambda f: f.symbol.map(ord) * 1000),
    "categorical-symbols": lambda: ragged().assign(symbol=lambda f: pd.Categorical(f.symbol, categories=list(
        "ZEDCBA"))),
    "wide-integer-dates": lambda: ragged().assign(date=lambda f: f.date.rank(method="dense").fillna(-1).astype(
        np.int64) * (2**55) - 2**61),
    "string-dates": lambda: ragged().assign(date=lambda f: f.date.dt.strftime("%Y-%m-%d")),
    "tz-aware-dates": lambda: ragged().assign(date=lambda f: f.date.dt.tz_localize("Asia/Tokyo")),
}


@pytest.mark.parametrize("name", GROUPED_FRAMES)
@pytest.mark.parametrize("nan", ["propagate", "skip"])
def test_filter_groups_is_the_plain_call_on_each_group(name, nan):
    frame = GROUPED_FRAMES[name]()
    result = twopole.filter_groups(frame, "SuperSmoother", 7, by="symbol", value="close", order="date", nan=nan)
    assert result.index.equals(frame.index) and result.name == "SuperSmoother(7)" and result.dtype == np.float32
    assert np.array_equal(bits(result), bits(per_group(frame, "SuperSmoother", 7, "symbol", "close", "date", nan)))
    # Without `order`, each group's rows in frame order.
    unordered = twopole.filter_groups(frame, "Highpass", 5, by="symbol", value="close", nan=nan)
    assert np.array_equal(bits(unordered), bits(per_group(frame, "Highpass", 5, "symbol", "close", None, nan)))


def test_filter_groups_sweeps_periods():
    frame = ragged()
    swept = twopole.filter_groups(frame, "Highpass", [10, 20], by="symbol", value="close", order="date")
    assert list(swept.columns) == ["Highpass(10)", "Highpass(20)"] and swept.columns.name == "filter"
    assert swept.index.equals(frame.index)
    for period in (10, 20):
        one = twopole.filter_groups(frame, "Highpass", period, by="symbol", value="close", order="date")
        pd.testing.assert_series_equal(swept[f"Highpass({period})"], one, check_exact=True)


def test_filter_groups_takes_index_levels():
    frame = panel().sample(frac=1.0, random_state=3)
    expected = twopole.filter_groups(frame, "Highpass", 9, by="symbol", value="close", order="date")
    indexed = frame.set_index(["symbol", "date"])
    by_levels = twopole.filter_groups(indexed, "Highpass", 9, by="symbol", value="close", order="date")
    assert by_levels.index.equals(indexed.index)
    assert np.array_equal(bits(by_levels), bits(expected))
    # A level for one, a column for the other.
    mixed = frame.set_index("date")
    assert np.array_equal(bits(twopole.filter_groups(mixed, "Highpass", 9, by="symbol", value="close",
                                                     order="date")), bits(expected))


@pytest.mark.parametrize("missing", [np.nan, None, pd.NA], ids=["NaN", "None", "NA"])
def test_rows_of_a_missing_symbol_belong_to_no_group(missing):
    frame = ragged().astype({"symbol": object})
    lost = frame.index[::11]
    frame.loc[lost, "symbol"] = missing
    result = twopole.filter_groups(frame, "SuperSmoother", 6, by="symbol", value="close", order="date")
    assert result[lost].isna().all()
    kept = frame.drop(lost)
    expected = twopole.filter_groups(kept, "SuperSmoother", 6, by="symbol", value="close", order="date")
    assert np.array_equal(bits(result.drop(lost)), bits(expected))
    assert np.array_equal(bits(expected), bits(per_group(kept, "SuperSmoother", 6, "symbol", "close", "date")))


def test_filter_groups_warns_of_groups_listed_newest_first():
    frame = panel(symbols=3, days=20).set_index("date")
    newest_first = frame.sort_index(ascending=False, kind="stable")
    with pytest.warns(UserWarning, match=r"newest first; pass order=.*sort_index\(\)") as caught:
        twopole.filter_groups(newest_first, "Highpass", 5, by="symbol", value="close")
    assert caught[0].filename == __file__
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        for quiet in (frame, frame.sample(frac=1.0, random_state=4)):  # oldest first, shuffled
            twopole.filter_groups(quiet, "Highpass", 5, by="symbol", value="close")
        # `order` sorts the rows, whatever the index does.
        twopole.filter_groups(newest_first.reset_index(), "Highpass", 5, by="symbol", value="close", order="date")


@pytest.mark.parametrize("change, arguments, error, words", [
    (None, dict(by="sym", value="close"), ValueError, "by: the frame has no column or index level 'sym'"),
    (None, dict(by="symbol", value="close", order="date", period=[]), ValueError, "period: .* empty"),
    (None, dict(by="symbol", value="close", order="symbol"), ValueError, "order: 'symbol' is also `by`"),
    (None, dict(by="close", value="close"), ValueError, "value: 'close' is also `by`"),
    (None, dict(by=["symbol"], value="close"), TypeError, "by must name one column or index level, not a list"),
    (None, dict(by="symbol", value="close", nan="drop"), ValueError, "nan must be 'propagate' or 'skip'"),
    ("text", dict(by="symbol", value="close"), TypeError, "value: column 'close' must hold real numbers, not object"),
    ("level", dict(by="symbol", value="close"), ValueError, "by: 'symbol' is both a column and an index level"),
    ("series", dict(by="symbol", value="close"), TypeError, "frame must be a pandas DataFrame, not Series"),
])
def test_filter_groups_refuses_with_the_argument_named(change, arguments, error, words):
    frame = panel(symbols=2, days=5)
    frame = {None: frame, "text": frame.astype({"close": str}), "level": frame.set_index(frame.symbol),
             "series": frame.close}[change]
    arguments = {"routine": "Highpass", "period": 5, **arguments}
    with pytest.raises(error, match=words):
        twopole.filter_groups(frame, **arguments)


@pytest.mark.parametrize("bound", [1, 2, 2**16, 2**16 + 1, 2**40, 2**62])
def test_the_radix_sort_of_group_keys_is_numpys_stable_sort(bound):
    from twopole import _groups

    rng = np.random.default_rng(bound % 1000)
    # Few distinct keys, so that ties test the stability too.
    key = rng.choice(rng.integers(0, bound, 50, dtype=np.int64), 5000)
    assert np.array_equal(_groups.stable_argsort(key, bound), np.argsort(key, kind="stable"))


def test_the_groups_benchmark_runs():
    # Once, at its smallest size, to keep it working (it checks its own
    # results bit for bit); timings are never asserted.
    result = subprocess.run([sys.executable, ROOT / "bench" / "python_groups.py", "--quick"],
                            capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    assert "rows shuffled: the plain way" in result.stdout and "index levels" in result.stdout
