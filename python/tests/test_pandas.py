"""pandas in, pandas out: labels kept, the same bits as the arrays; and the
per-symbol helper for long-format frames."""
import numpy as np
import pytest

import twopole
from conftest import SAMPLE, bits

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


def test_sweeps_add_a_period_level(djia, frame):
    periods = [5, 20, 48]
    swept = twopole.super_smoother(djia.close, periods)
    assert list(swept.columns) == periods and swept.columns.name == "period"
    assert swept.index.equals(djia.index)
    both = twopole.super_smoother(frame, periods)
    assert both.columns.names == ["period", "symbol"]
    assert list(both.columns) == [(p, c) for p in periods for c in frame.columns]
    for period in periods:
        assert np.array_equal(bits(swept[period]), bits(twopole.super_smoother(djia.close, period)))
        for column in frame:
            assert np.array_equal(bits(both[(period, column)]),
                                  bits(twopole.super_smoother(frame[column], period)))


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
    with pytest.raises(ValueError, match="value: the frame has no column 'price'"):
        twopole.filter_groups(frame, "Highpass", 20, by="symbol", value="price")
