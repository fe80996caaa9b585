"""highpass and super_smoother over arrays: every 1-D slice bit for bit the
routine on that series, whatever the shape, axis, dtype, memory order,
period sweep, NaN policy or thread count; and the bad inputs."""
import re

import numpy as np
import pytest

import twopole
from conftest import bits

FUNCTIONS = {"Highpass": twopole.highpass, "SuperSmoother": twopole.super_smoother}


def prices(shape, seed=7):
    rng = np.random.default_rng(seed)
    return 100.0 * np.cumprod(1.0 + rng.normal(0.0, 0.01, shape), axis=-1)


def assert_slices_match(routine, name, x, result, periods, axis):
    """result[k] along `axis` is the routine with periods[k] on each slice of x."""
    samples = np.asarray(x, dtype=np.float32)
    moved = np.moveaxis(samples, axis, -1)
    for k, period in enumerate(periods):
        got = np.moveaxis(result[k], axis, -1)
        assert got.shape == moved.shape
        for index in np.ndindex(moved.shape[:-1]):
            assert np.array_equal(bits(got[index]), bits(routine(name, moved[index], period))), (period, index)


def c_order(shape):
    return prices(shape)


def f_order(shape):
    return np.asfortranarray(prices(shape))


def strided(shape):
    return prices(tuple(2 * n for n in shape))[tuple(slice(None, None, 2) for _ in shape)]


def reversed_(shape):
    return prices(shape)[..., ::-1]


def big_endian_float32(shape):
    return prices(shape).astype(">f4")


def read_only(shape):
    array = prices(shape).astype(np.float32)
    array.flags.writeable = False
    return array


def int16(shape):
    return (prices(shape) * 10).astype(np.int16)


def float16(shape):
    return prices(shape).astype(np.float16)


@pytest.mark.parametrize("name", FUNCTIONS)
@pytest.mark.parametrize("make, shape, axis, period", [
    (c_order, (40,), -1, 20),
    (c_order, (7, 50), -1, 20),
    (c_order, (50, 7), 0, 10),
    (f_order, (50, 7), 0, 10),          # time contiguous along axis 0: no copy needed
    (f_order, (7, 50), -1, 48),
    (c_order, (3, 4, 30), 1, 5),
    (strided, (5, 30), -1, 20),
    (reversed_, (5, 30), -1, 20),
    (big_endian_float32, (5, 30), 0, 3),
    (read_only, (17, 33), -1, 20),       # more series than one SIMD group
    (int16, (4, 30), -1, 8),
    (float16, (4, 30), -1, 8),
    (c_order, (2, 3, 2, 20), -2, 4),
    (c_order, (6, 1), -1, 20),            # one sample a series
    (c_order, (6, 2), -1, 20),            # the seeds only
    (c_order, (40,), -1, 0),              # the edges: NaN after the seeds, unstable
    (c_order, (3, 40), -1, -5),
])
def test_each_slice_is_the_routine_on_that_series(routine, name, make, shape, axis, period):
    x = make(shape)
    result = FUNCTIONS[name](x, period, axis=axis)
    assert result.dtype == np.float32 and result.shape == np.shape(x)
    assert_slices_match(routine, name, x, result[np.newaxis], [period], axis)


@pytest.mark.parametrize("name", FUNCTIONS)
@pytest.mark.parametrize("shape, axis, periods", [
    ((1000,), -1, range(5, 101)),                      # the 1-D sweep: one call, input stride 0
    ((3, 200), -1, [5, 20]),                           # more series than periods
    ((200, 3), 0, np.arange(2, 30, dtype=np.uint8)),   # more periods than series
    ((2, 3, 50), 1, (48, 48, -3, 0, 2**31 - 1)),
])
def test_a_period_sweep_gains_a_leading_axis(routine, name, shape, axis, periods):
    x = prices(shape)
    result = FUNCTIONS[name](x, periods, axis=axis)
    periods = list(periods)
    assert result.shape == (len(periods),) + shape
    assert_slices_match(routine, name, x, result, periods, axis)


def test_a_sweep_of_one_period_keeps_its_axis():
    x = prices((30,))
    assert twopole.highpass(x, [20]).shape == (1, 30)
    assert np.array_equal(bits(twopole.highpass(x, [20])[0]), bits(twopole.highpass(x, 20)))


def test_empty_inputs_give_empty_results():
    assert twopole.highpass([], 10).shape == (0,)
    assert twopole.super_smoother(np.zeros((0, 5)), [3, 4]).shape == (2, 0, 5)
    assert twopole.super_smoother(np.zeros((4, 0)), 3, nan="skip").shape == (4, 0)


def test_results_are_new_arrays():
    x = prices((3, 20)).astype(np.float32)
    for period in (10, [10, 20]):
        assert not np.shares_memory(twopole.highpass(x, period), x)
        assert not np.shares_memory(twopole.highpass(x[0], period), x)


@pytest.mark.parametrize("name", FUNCTIONS)
def test_skip_is_the_routine_on_the_series_without_its_nans(routine, name):
    x = prices((4, 300))
    x[0, :5] = np.nan                           # leading NaNs, as pct_change gives
    x[1, [2, 3, 50, 51, 52, 299]] = np.nan      # gaps, and a NaN at the end
    x[2, 1::2] = np.nan                         # every other sample
    x[3, :] = np.nan                            # nothing but NaN
    x[1, 100] = np.inf                          # an infinity is a value, not missing
    for periods in (20, [5, 20]):
        result = FUNCTIONS[name](x, periods, nan="skip")
        result = result if isinstance(periods, list) else result[np.newaxis]
        for k, period in enumerate(np.atleast_1d(periods)):
            for row, got in zip(x.astype(np.float32), result[k]):
                kept = ~np.isnan(row)
                assert np.isnan(got[~kept]).all()
                assert np.array_equal(bits(got[kept]), bits(routine(name, row[kept], int(period))))
    # The default policy: one NaN ends the series (after the seeds).
    assert np.isnan(FUNCTIONS[name](x[0], 20)[2:]).all()


def test_a_nan_under_skip_keeps_its_bits():
    payload = np.array([1.0, 2.0, 3.0, 4.0], dtype=np.float32)
    payload.view(np.uint32)[2] = 0xFFC01234
    got = twopole.super_smoother(payload, 5, nan="skip")
    assert got.view(np.uint32)[2] == 0xFFC01234


@pytest.mark.parametrize("shape, periods", [((37, 500), 20), ((3, 2000), range(5, 45)), ((2000,), [5, 7])])
def test_the_thread_count_never_changes_a_bit(shape, periods):
    x = prices(shape)
    expected = bits(twopole.super_smoother(x, periods, threads=1))
    for threads in (2, 3, 7, 64, None):
        assert np.array_equal(bits(twopole.super_smoother(x, periods, threads=threads)), expected), threads


def test_threads_none_spreads_only_large_work(monkeypatch):
    # threads=None: all (here 4) cores for 6.4 million samples, one for 6400.
    from twopole import _threads

    seen = []
    original = _threads.run
    monkeypatch.setattr(_threads, "run", lambda calls, steps, threads: seen.append(threads) or
                        original(calls, steps, threads))
    monkeypatch.setattr(_threads, "cores", lambda: 4)
    twopole.highpass(np.zeros((64, 100_000), dtype=np.float32), 20)
    twopole.highpass(np.zeros((64, 100), dtype=np.float32), 20)
    assert seen == [4, 1]


@pytest.mark.parametrize("kwargs, error, words", [
    (dict(period=20.0), TypeError, "period must be an integer, not float"),
    (dict(period="20"), TypeError, "period must be an integer, not str"),
    (dict(period=None), TypeError, "period must be an integer, not NoneType"),
    (dict(period=True), TypeError, "period must be an integer, not a bool"),
    (dict(period=2**31), ValueError, "period must be a signed 32-bit integer"),
    (dict(period=-(2**31) - 1), ValueError, "signed 32-bit"),
    (dict(period=[]), ValueError, "period: the sequence of periods is empty"),
    (dict(period=[[5, 10]]), ValueError, "period: a sequence of periods must be one-dimensional"),
    (dict(period=[5, 2**31]), ValueError, "period: each period must be a signed 32-bit integer"),
    (dict(period=[5, 2**70]), ValueError, "period: each period must be a signed 32-bit integer"),
    (dict(period=[5.0, 10.0]), TypeError, "period: the periods must be integers, not float64"),
    (dict(period=[True, False]), TypeError, "not bools"),
    (dict(axis=1), ValueError, "axis 1 is out of range for 1-dimensional x"),
    (dict(axis=-2), ValueError, "axis -2 is out of range"),
    (dict(axis=0.0), TypeError, "axis must be an integer"),
    (dict(nan="drop"), ValueError, "nan must be 'propagate' or 'skip', not 'drop'"),
    (dict(nan=None), TypeError, "nan must be 'propagate' or 'skip'"),
    (dict(threads=0), ValueError, "threads must be a positive integer, not 0"),
    (dict(threads=-2), ValueError, "threads must be a positive integer"),
    (dict(threads=2.0), TypeError, "threads must be None or a positive integer, not float"),
    (dict(x=np.array(["1", "2"])), TypeError, "x must hold real numbers, not <U1"),
    (dict(x=np.array([1.0, "a"], dtype=object)), TypeError, "x must hold real numbers, not object"),
    (dict(x=[1 + 2j, 3j]), TypeError, "x must hold real numbers, not complex128"),
    (dict(x=5.0), ValueError, "x must have at least one dimension"),
    (dict(x=np.float32(5.0)), ValueError, "0-d"),
])
def test_bad_arguments_name_the_argument_and_the_fault(kwargs, error, words):
    options = {"x": [1.0, 2.0, 3.0], "period": 20, **kwargs}
    x, period = options.pop("x"), options.pop("period")
    for function in FUNCTIONS.values():
        with pytest.raises(error, match=re.escape(words)):
            function(x, period, **options)


def test_integer_like_periods_are_accepted():
    series = [1.0, 2.0, 4.0, 8.0]
    expected = bits(twopole.super_smoother(series, 7))
    for period in (np.int64(7), np.int32(7), np.uint8(7)):
        assert np.array_equal(bits(twopole.super_smoother(series, period)), expected)
    twopole.highpass(series, [2**31 - 1, -(2**31)])


@pytest.mark.parametrize("make, axis, copied", [
    (lambda: prices((4, 30)).astype(np.float32), -1, False),
    (lambda: np.asfortranarray(prices((30, 4)).astype(np.float32)), 0, False),   # time contiguous along axis 0
    (lambda: prices((8, 30)).astype(np.float32)[::2], -1, False),                # rows at a stride
    (lambda: prices((30, 4)).astype(np.float32), 0, True),                       # time strided: a copy
    (lambda: prices((4, 30)).astype(np.float32)[:, ::2], -1, True),
])
def test_inputs_are_copied_only_when_the_series_are_not_contiguous(make, axis, copied):
    from twopole import _arrays

    x = make()
    moved = np.moveaxis(x, axis, -1)
    rows = _arrays._rows(moved, moved.shape[0], moved.shape[1])
    assert np.shares_memory(rows, x) is not copied
