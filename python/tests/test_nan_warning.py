"""Under the default nan="propagate", a NaN sample that turns the rest of its
series to NaN gets one RuntimeWarning naming it and nan="skip"; nothing else
warns, and the warning changes no bit."""
import re
import warnings

import numpy as np
import pytest

import twopole

FUNCTIONS = {"highpass": twopole.highpass, "super_smoother": twopole.super_smoother}


def with_nans(shape, where):
    x = np.random.default_rng(3).uniform(90.0, 110.0, shape).astype(np.float32)
    for index in where:
        x[index] = np.nan
    return x


def caught(call):
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        result = call()
    return result, [w for w in seen if issubclass(w.category, RuntimeWarning)]


# (shape, NaN positions, kwargs, the sample named, the first output index named); None: no warning.
CASES = [
    ((60,), [(17,)], {}, "x[17]", 17),
    ((60,), [(17,), (30,)], {}, "x[17]", 17),
    ((60,), [(0,)], {}, "x[0]", 2),                        # a leading NaN (pct_change): all of it
    ((60,), [(1,)], {}, "x[1]", 2),
    ((60,), [(59,)], {}, "x[59]", 59),                     # the last sample: its own output
    ((3,), [(0,)], {}, "x[0]", 2),
    ((2,), [(0,)], {}, None, None),                        # seeds only: no later output to lose
    ((60,), [], {}, None, None),
    ((60,), [(17,)], {"nan": "skip"}, None, None),
    ((60,), [(17,)], {"period": [5, 20]}, "x[17]", 17),   # a sweep: one warning, not one a period
    ((60,), [(17,)], {"nan": "skip", "period": [5, 20]}, None, None),
    ((4, 60), [(2, 40), (3, 10)], {}, "x[2, 40]", 40),     # the first series in order, not the first NaN
    ((60, 4), [(40, 1)], {"axis": 0}, "x[40, 1]", 40),
    ((60, 4), [(40, 1)], {"axis": 0, "nan": "skip"}, None, None),
    ((2, 3, 60), [(1, 2, 7)], {}, "x[1, 2, 7]", 7),
]


@pytest.mark.parametrize("name", FUNCTIONS)
@pytest.mark.parametrize("shape, where, kwargs, sample, start", CASES)
def test_a_nan_that_poisons_its_series_gets_one_warning(name, shape, where, kwargs, sample, start):
    x = with_nans(shape, where)
    kwargs = dict(kwargs)
    period = kwargs.pop("period", 20)
    result, seen = caught(lambda: FUNCTIONS[name](x, period, **kwargs))
    if sample is None:
        assert seen == []
        return
    assert len(seen) == 1
    message = str(seen[0].message)
    assert message.startswith(f"{name}: {sample} is NaN, and under the default nan='propagate' every later output")
    assert f"(from index {start} on)" in message and "pass nan='skip'" in message
    assert seen[0].filename == __file__          # points at the caller's line, not the package's


@pytest.mark.parametrize("name", FUNCTIONS)
def test_the_warning_changes_no_bit_and_in_place_names_the_sample_it_overwrote(name):
    x = with_nans((60,), [(0,)])
    result, _ = caught(lambda: FUNCTIONS[name](x, 20))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        quiet = FUNCTIONS[name](x, 20)
    assert np.array_equal(result.view(np.uint32), quiet.view(np.uint32))
    live = twopole.Filter("Highpass" if name == "highpass" else "SuperSmoother", 20).update(x)
    assert np.array_equal(np.isnan(result), np.isnan(live)) and np.array_equal(result[:2], live[:2], equal_nan=True)
    inplace = x.copy()
    _, seen = caught(lambda: FUNCTIONS[name](inplace, 20, out=inplace))
    assert [str(w.message).split(" is NaN")[0] for w in seen] == [f"{name}: x[0]"]


def test_pandas_objects_and_groups_name_the_row_and_the_column():
    pd = pytest.importorskip("pandas")
    index = pd.date_range("2024-01-01", periods=8)
    series = pd.Series([1.0, 2, 3, None, 5, 6, 7, 8], index=index, name="close")
    _, seen = caught(lambda: twopole.super_smoother(series, 5))
    assert len(seen) == 1 and str(seen[0].message).startswith(
        "super_smoother: x at the row labelled 2024-01-04 00:00:00 (row 3) is NaN, and under")
    _, seen = caught(lambda: twopole.highpass(series.to_frame(), [5, 6]))
    assert len(seen) == 1 and str(seen[0].message).startswith("highpass: x['close'] at the row labelled")
    frame = pd.DataFrame({"symbol": ["A", "B"] * 6, "close": [1.0, 2, 3, 4, 5, None, 7, 8, 9, 10, 11, 12]})
    _, seen = caught(lambda: twopole.filter_groups(frame, "Highpass", 5, by="symbol", value="close"))
    assert len(seen) == 1 and re.match(
        r"filter_groups: value 'close' is NaN at the row labelled 5 \(row 5, group 'B'\), .*from the group's "
        r"sample 2 on", str(seen[0].message))
    _, seen = caught(lambda: twopole.filter_groups(frame, "Highpass", 5, by="symbol", value="close", nan="skip"))
    assert seen == []
