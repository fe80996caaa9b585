"""highpass and super_smoother over arrays: every 1-D slice bit for bit the
routine on that series, whatever the shape, axis, dtype, memory order,
period sweep, NaN policy or thread count; and the bad inputs."""
import array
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


LAYOUTS = {
    "C": lambda a: np.ascontiguousarray(a),
    "F": lambda a: np.asfortranarray(a),
    "strided": lambda a: np.repeat(np.repeat(a, 2, axis=0), 3, axis=1)[::2, ::3],
    "padded rows": lambda a: np.pad(a, ((0, 0), (0, 5)))[:, :a.shape[1]],
    "reversed rows": lambda a: np.ascontiguousarray(a[::-1])[::-1],
    "reversed columns": lambda a: np.ascontiguousarray(a[:, ::-1])[:, ::-1],
    "transposed": lambda a: np.ascontiguousarray(a.T).T,
}


@pytest.mark.parametrize("layout", LAYOUTS)
@pytest.mark.parametrize("axis", [0, 1])
@pytest.mark.parametrize("periods, nan, threads", [(20, "propagate", 1), ([5, 48, 0], "skip", 1), (10, "skip", 3),
                                                   ([3, 4], "propagate", 5)])
def test_every_layout_gives_the_bits_of_a_contiguous_copy(layout, axis, periods, nan, threads):
    # 37 x 23: more series than a SIMD group either way, and not a multiple of one.
    a = prices((37, 23)).astype(np.float32)
    a[5, 3] = a[9, 0] = np.nan
    x = LAYOUTS[layout](a)
    assert np.array_equal(x, a, equal_nan=True)
    for name, function in FUNCTIONS.items():
        got = function(x, periods, axis=axis, nan=nan, threads=threads)
        expected = function(np.ascontiguousarray(np.moveaxis(a, axis, -1)), periods, nan=nan)
        assert np.array_equal(bits(np.moveaxis(got, axis - 2, -1)), bits(expected)), name
        # Each period's result contiguous, in the input's memory order.
        for result in (got if isinstance(periods, list) else [got]):
            assert result.flags.f_contiguous if x.flags.f_contiguous and not x.flags.c_contiguous \
                else result.flags.c_contiguous, (layout, result.strides)


@pytest.mark.parametrize("make, axis, kernel", [
    (lambda: prices((40, 30)).astype(np.float32), 0, "TwoPoleAdvanceColumns"),            # a (T, N) panel
    (lambda: prices((40, 30)).astype(np.float32), -1, "TwoPoleAdvanceMany"),
    (lambda: np.asfortranarray(prices((30, 40)).astype(np.float32)), 0, "TwoPoleAdvanceMany"),
    (lambda: np.asfortranarray(prices((30, 40)).astype(np.float32)), -1, "TwoPoleAdvanceColumns"),
    (lambda: prices((8, 30)).astype(np.float32)[::2], -1, "TwoPoleAdvanceMany"),           # rows at a stride
    (lambda: prices((40, 60)).astype(np.float32)[::3, :30], 0, "TwoPoleAdvanceColumns"),   # rows at a stride
    (lambda: prices((40, 30)).astype(np.float32)[:, ::-1], 0, None),                       # series reversed:
    (lambda: prices((40, 30)).astype(np.float32)[::-1], -1, None),                         # a copy
    (lambda: prices((4, 5, 30)).astype(np.float32)[:, 1:4], -1, "TwoPoleAdvanceMany"),     # a call a slice
    (lambda: prices((30, 4, 5)).astype(np.float32), 0, "TwoPoleAdvanceColumns"),
    (lambda: prices((60,)).astype(np.float32)[::2], 0, "TwoPoleAdvanceColumns"),           # one strided series
    (lambda: prices((30, 40)).astype(np.float32)[::-1], 0, None),                          # time reversed: a copy
    (lambda: prices((30, 40)).astype(np.float32)[::2, ::2], 0, None),                      # no unit stride: a copy
])
def test_the_kernels_read_the_input_where_it_lies(monkeypatch, make, axis, kernel):
    from twopole import _threads

    x = make()
    expected = bits(twopole.super_smoother(np.ascontiguousarray(x), [20, 7], axis=axis))
    calls = []
    original = _threads.run
    monkeypatch.setattr(_threads, "run", lambda work, steps, threads: calls.extend(work) or
                        original(work, steps, threads))
    assert np.array_equal(bits(twopole.super_smoother(x, [20, 7], axis=axis)), expected)
    low, high = np.byte_bounds(x)
    read_in_place = [low <= call[3] < high for call in calls]
    if kernel is None:
        assert not any(read_in_place)
    else:
        assert all(read_in_place) and {call[0].__name__ for call in calls} == {kernel}


def test_a_panel_with_few_periods_splits_its_columns_among_threads(monkeypatch):
    from twopole import _threads

    x = prices((500, 200)).astype(np.float32)
    expected = bits(twopole.highpass(x, [20, 48], axis=0, threads=1))
    pieces = []
    original = _threads._executor
    monkeypatch.setattr(_threads, "_executor", lambda workers: pieces.append(workers) or original(workers))
    for threads in (2, 5, 16):
        assert np.array_equal(bits(twopole.highpass(x, [20, 48], axis=0, threads=threads)), expected), threads
    assert pieces == [1, 4, 15]


def test_a_panel_on_all_cores_takes_a_thread_for_each_few_hundred_columns(monkeypatch):
    # Threads down one panel share its memory bandwidth: left to choose, the
    # module gives each a piece of about COLUMN_PIECE columns; asked, it
    # takes what it is given.
    from twopole import _threads

    x = prices((8000, 600)).astype(np.float32)
    expected = bits(twopole.highpass(x, 20, axis=0, threads=1))
    monkeypatch.setattr(_threads, "cores", lambda: 15)
    workers = []
    original = _threads._executor
    monkeypatch.setattr(_threads, "_executor", lambda count: workers.append(count) or original(count))
    assert np.array_equal(bits(twopole.highpass(x, 20, axis=0)), expected)
    assert np.array_equal(bits(twopole.highpass(x, 20, axis=0, threads=6)), expected)
    assert np.array_equal(bits(twopole.highpass(np.ascontiguousarray(x.T), 20)), expected.T)   # rows: by the work alone
    assert workers == [1, 5, 8]   # 2 and 6 threads; rows: 9, enough work for each


def test_a_wide_panel_on_few_cores_stays_on_one_thread(monkeypatch):
    # One thread reads its whole rows in order, faster than the pieces that
    # two or three threads would each take down the rows.
    from twopole import _threads

    x = prices((3000, 600)).astype(np.float32)
    expected = bits(twopole.highpass(x, 20, axis=0, threads=1))
    workers = []
    original = _threads._executor
    monkeypatch.setattr(_threads, "_executor", lambda count: workers.append(count) or original(count))
    for cores in (2, 3):
        monkeypatch.setattr(_threads, "cores", lambda: cores)
        assert np.array_equal(bits(twopole.highpass(x, 20, axis=0)), expected)
    assert workers == []
    assert np.array_equal(bits(twopole.highpass(x, 20, axis=0, threads=2)), expected)   # asked: as given
    assert workers == [1]


@pytest.mark.parametrize("rows", [1, 3, 5, 64])
def test_a_tall_panel_goes_through_the_columns_kernel_in_blocks_of_rows(monkeypatch, rows):
    # The states carry on from one block of rows to the next: a block
    # boundary at a seed, inside the NaNs that skip passes over, or one row
    # from the end changes no bit.
    from twopole import _native, _threads

    x = prices((203, 37)).astype(np.float32)
    x[1, 3] = x[2:9, 5] = x[60:70, 30:] = x[-1, 0] = np.nan
    expected = {nan: bits(twopole.super_smoother(np.ascontiguousarray(x.T), [20, 7], nan=nan)).transpose(0, 2, 1)
                for nan in ("propagate", "skip")}
    expected_highpass = bits(twopole.highpass(np.ascontiguousarray(x.T), 48, nan="skip")).T
    stream, blocks = _native.stream(), []

    class Counting:
        TwoPoleAdvanceColumns = staticmethod(lambda states, count, source, source_stride, steps, *rest:
                                             blocks.append(steps) or
                                             stream.TwoPoleAdvanceColumns(states, count, source, source_stride,
                                                                          steps, *rest))

        def __getattr__(self, name):
            return getattr(stream, name)

    monkeypatch.setattr(_native, "_stream", Counting())
    monkeypatch.setattr(_threads, "COLUMN_BLOCK_BYTES", 0)
    monkeypatch.setattr(_threads, "COLUMN_BLOCK_ROWS", rows)
    for nan in ("propagate", "skip"):
        for threads in (1, 3):
            got = twopole.super_smoother(x, [20, 7], axis=0, nan=nan, threads=threads)
            assert np.array_equal(bits(got), expected[nan]), (nan, threads)
    out = np.empty_like(x)
    assert np.array_equal(bits(twopole.highpass(x, 48, axis=0, nan="skip", out=out)), expected_highpass)
    assert max(blocks) == rows and min(blocks) == (203 % rows or rows)


@pytest.mark.parametrize("make_out, periods, error, words", [
    (lambda x: np.empty((30, 8), np.float32), 20, None, None),
    (lambda x: np.empty((8, 30), np.float32).T, 20, None, None),                       # another memory order
    (lambda x: np.empty((30, 16), np.float32)[:, ::2], 20, None, None),                # strided
    (lambda x: np.empty((30, 8), np.float32)[::-1], 20, None, None),                   # reversed time
    (lambda x: np.empty((2, 30, 8), np.float32), [20, 48], None, None),                # a sweep
    (lambda x: np.empty((8, 30, 2), np.float32).T, [20, 48], None, None),
    (lambda x: np.empty((2, 30, 8), np.float32)[::-1], [20, 48], None, None),          # periods reversed
    (lambda x: x, 20, None, None),                                                      # x itself: in place
    (lambda x: np.empty((8, 30), np.float32), 20, ValueError, "out must have the result's shape (30, 8), not (8, 30)"),
    (lambda x: np.empty((30, 8), np.float32), [20, 48], ValueError, "out must have the result's shape (2, 30, 8)"),
    (lambda x: np.empty((30, 8)), 20, TypeError, "out must be a float32 array, not float64"),
    (lambda x: np.empty((30, 8), ">f4"), 20, TypeError, "out must be a float32 array, not >f4 (float32 of the other "),
    (lambda x: [[0.0] * 8] * 30, 20, TypeError, "out must be a float32 NumPy array, not list"),
    (lambda x: np.broadcast_to(np.empty(8, np.float32), (30, 8)), 20, ValueError, "out is read-only"),
    (lambda x: np.lib.stride_tricks.as_strided(np.empty(8, np.float32), (30, 8), (0, 4)), 20, ValueError,
     "out must not overlap itself"),
    (lambda x: x[::-1], 20, ValueError, "out overlaps x: it must be x itself (filtered in place) or share no memory"),
    (lambda x: np.vstack([x, x])[:30], 20, None, None),                                 # x's shape, other memory
])
@pytest.mark.parametrize("axis, threads", [(0, None), (-1, None), (0, 3), (-1, 3)])
def test_results_go_into_out(make_out, periods, error, words, axis, threads):
    for name, function in FUNCTIONS.items():
        x = prices((30, 8)).astype(np.float32)
        out = make_out(x)
        expected = function(x.copy(), periods, axis=axis)
        if error is not None:
            before = x.copy()
            with pytest.raises(error, match=re.escape(words)):
                function(x, periods, axis=axis, out=out)
            assert np.array_equal(bits(x), bits(before))         # nothing written
            continue
        returned = function(x, periods, axis=axis, out=out, threads=threads)
        assert returned is out and np.array_equal(bits(out), bits(expected)), name


def _memory(values, dtype=np.float32):
    """A bytearray holding `values` as native `dtype`: memory that no NumPy
    array owns, for views of every buffer kind over it."""
    memory = bytearray(np.dtype(dtype).itemsize * len(values))
    np.frombuffer(memory, dtype)[:] = values
    return memory


def _array_array(values):
    x = array.array("f", np.asarray(values, np.float32).tobytes())
    return x, np.frombuffer(x, np.float32)


# values -> (the input, the out, whether they overlap): the overlap is judged
# on the floats the filter reads, whatever kind of buffer hands them over.
OVERLAPS = {
    "memoryview, out one ahead": lambda v: (lambda b: (memoryview(b[:-1]), b[1:], True))(v.astype(np.float32)),
    "memoryview, out one behind": lambda v: (lambda b: (memoryview(b[1:]), b[:-1], True))(v.astype(np.float32)),
    "memoryview of out itself: in place": lambda v: (lambda b: (memoryview(b), b, False))(v.astype(np.float32)),
    "array.array, out reversed over it": lambda v: (lambda x, f: (x, f[::-1], True))(*_array_array(v)),
    "array.array, out over it: in place": lambda v: (lambda x, f: (x, f, False))(*_array_array(v)),
    "bytes-like cast to floats, out one ahead": lambda v: (lambda m: (
        memoryview(m).cast("f")[:-1], np.frombuffer(m, np.float32)[1:], True))(_memory(v)),
    "bytes-like cast to floats, in place": lambda v: (lambda m: (
        memoryview(m).cast("f"), np.frombuffer(m, np.float32), False))(_memory(v)),
    "ndarray, out one ahead": lambda v: (lambda b: (b[:-1], b[1:], True))(v.astype(np.float32)),
    "float64 under out: converted first, so apart": lambda v: (lambda m: (
        np.frombuffer(m, np.float64), np.frombuffer(m, np.float32)[::2], False))(_memory(v, np.float64)),
}


@pytest.mark.parametrize("case", OVERLAPS)
@pytest.mark.parametrize("name", FUNCTIONS)
def test_out_overlapping_the_memory_read_is_refused_for_every_buffer_kind(case, name):
    x, out, overlapping = OVERLAPS[case](prices(100))
    expected = bits(FUNCTIONS[name](np.array(x, dtype=np.float32), 10, out=np.empty(len(out), np.float32)))
    if overlapping:
        before = bits(out).copy()
        with pytest.raises(ValueError, match=re.escape("out overlaps x: it must be x itself")):
            FUNCTIONS[name](x, 10, out=out)
        assert np.array_equal(bits(out), before)                  # nothing written
    else:
        assert np.array_equal(bits(FUNCTIONS[name](x, 10, out=out)), expected)


@pytest.mark.parametrize("shape, strides, words", [
    ((2, 3), (4, 2), "a stride of 2 bytes is less than its 4-byte elements"),
    ((2, 3), (2, 4), "a stride of 2 bytes is less than its 4-byte elements"),
    ((2, 3), (-4, 1), "a stride of 1 byte is less than its 4-byte elements"),
    ((2, 3), (8, 4), "out must not overlap itself (its elements share memory)"),       # rows overlap
    ((2, 3), (-8, 4), "out must not overlap itself (its elements share memory)"),
    ((2, 3), (12, 8), None),        # interleaved, yet every element its own bytes
    ((2, 3), (4, 8), None),         # Fortran order
    ((2, 3), (12, -4), None),       # a row reversed
    ((0, 3), (0, 4), None),         # no elements, none to overlap
])
def test_out_whose_elements_overlap_each_other_is_refused(shape, strides, words):
    x = prices(shape).astype(np.float32)
    base = np.zeros(64, dtype=np.float32)
    start = 32 * 4        # room for negative strides either side
    out = np.lib.stride_tricks.as_strided(base[32:], shape, strides)
    assert out.ctypes.data == base.ctypes.data + start
    if words is not None:
        with pytest.raises(ValueError, match=re.escape(words)):
            twopole.highpass(x, 3, out=out)
        assert not base.any()                                     # nothing written
    else:
        assert np.array_equal(bits(twopole.highpass(x, 3, out=out)), bits(twopole.highpass(x, 3)))


def test_out_with_strides_too_tangled_to_check_is_refused(monkeypatch):
    from twopole import _checks

    monkeypatch.setattr(_checks, "_CHECKED_ELEMENTS", 5)
    out = np.lib.stride_tricks.as_strided(np.zeros(16, np.float32), (2, 3), (12, 8))
    with pytest.raises(ValueError, match="its strides interleave its elements, which is checked only up to 5"):
        twopole.highpass(prices((2, 3)), 3, out=out)


def test_a_sweep_reuses_out():
    x = prices(2000)
    out = np.empty((40, 2000), dtype=np.float32)
    for nan in ("propagate", "skip"):
        twopole.highpass(x, range(5, 45), out=out, nan=nan, threads=3)
        assert np.array_equal(bits(out), bits(twopole.highpass(x, range(5, 45), nan=nan)))


def nan_with(word):
    return np.array([word], dtype=np.uint32).view(np.float32)[0]


PATHS = {
    "the routine": lambda name, x, p, nan: FUNCTIONS[name](x, p, nan=nan),
    "rows": lambda name, x, p, nan: FUNCTIONS[name](np.stack([x, x]), p, nan=nan)[1],
    "columns": lambda name, x, p, nan: FUNCTIONS[name](np.stack([x] * 20, axis=1), p, axis=0, nan=nan)[:, 19],
    "a sweep": lambda name, x, p, nan: FUNCTIONS[name](x, [p + 1, p], nan=nan)[1],
    "threads": lambda name, x, p, nan: FUNCTIONS[name](np.tile(x, (40, 1)), p, nan=nan, threads=4)[33],
    "Filter": lambda name, x, p, nan: twopole.Filter(name, p, nan=nan).update(x),
    "Filter, a sample at a time": lambda name, x, p, nan: np.array(
        [value for live in [twopole.Filter(name, p, nan=nan)] for value in map(live.update, x)], dtype=np.float32),
    "FilterBank": lambda name, x, p, nan: twopole.FilterBank(name, [p] * 9, nan=nan).update(np.tile(x, (9, 1)))[8],
}


@pytest.mark.parametrize("path", PATHS)
@pytest.mark.parametrize("name", FUNCTIONS)
def test_nans_made_by_the_arithmetic_are_nan_and_copied_ones_keep_their_bits(path, name):
    # Which NaN the arithmetic makes (its sign, its payload) is the
    # processor's choice and may differ between paths: only isnan is
    # promised.  A NaN that is copied (a seed of SuperSmoother, a sample
    # skipped) keeps its bits on every path.
    run = PATHS[path]
    seeds = np.array([nan_with(0x7FC01234), nan_with(0xFFC00001), 1.0, -np.inf, np.inf, 2.0], dtype=np.float32)
    got = run(name, seeds, 20, "propagate")
    assert np.isnan(got[2:]).all()
    assert bits(got[:2]).tolist() == ([0x7FC01234, 0xFFC00001] if name == "SuperSmoother" else [0, 0])
    skipped = np.array([1.0, 2.0, nan_with(0xFFC0ABCD), 3.0, 4.0, -np.inf, np.inf, 5.0, nan_with(0x7FA00001)],
                       dtype=np.float32)
    got = run(name, skipped, 20, "skip")
    assert bits(got)[2] == 0xFFC0ABCD and bits(got)[8] == 0x7FA00001   # a signalling NaN stays signalling
    assert np.isnan(got[6:]).all() and not np.isnan(got[[0, 1, 3, 4]]).any()


def test_calls_never_take_more_states_than_a_32_bit_count(monkeypatch):
    # The kernels count states in 32 bits: larger runs go in pieces.
    from twopole import _native

    stream, counts = _native.stream(), []

    class Counting:
        def __init__(self):
            self.kernels = {}

        def __getattr__(self, name):
            function = getattr(stream, name)
            if name not in ("TwoPoleAdvanceMany", "TwoPoleAdvanceColumns"):
                return function
            return self.kernels.setdefault(name, lambda states, count, *rest: counts.append(count) or
                                           function(states, count, *rest))

    x = prices((40, 50)).astype(np.float32)
    expected = {axis: bits(twopole.highpass(x, [5, 9], axis=axis, threads=1)) for axis in (0, 1)}
    monkeypatch.setattr(_native, "_stream", Counting())
    monkeypatch.setattr(_native, "INT32_MAX", 7)
    for axis in (0, 1):
        assert np.array_equal(bits(twopole.highpass(x, [5, 9], axis=axis, threads=1)), expected[axis])
    assert counts and max(counts) == 7


def random_view(rng, shape):
    """A float32 view of `shape` into a larger array: each axis at a random
    step (reversed too), the larger array in a random memory order."""
    steps = [int(rng.choice([1, 1, 2, 3, -1, -2])) for _ in shape]
    base = rng.normal(100.0, 5.0, [n * abs(s) + int(rng.integers(0, 3)) for n, s in zip(shape, steps)])
    order = rng.permutation(len(shape))
    base = np.ascontiguousarray(base.astype(np.float32).transpose(order)).transpose(np.argsort(order))
    index = []
    for n, s, size in zip(shape, steps, base.shape):
        first = int(rng.integers(0, size - n * abs(s) + 1))
        index.append(slice(first, first + n * s, s) if s > 0 else slice(size - 1 - first, None, s))
    return base[tuple(index)][tuple(slice(0, n) for n in shape)]


def test_random_layouts_of_input_and_out_give_the_bits_of_a_contiguous_copy():
    rng = np.random.default_rng(11)
    for case in range(200):
        shape = tuple(int(rng.integers(1, 9)) for _ in range(int(rng.integers(1, 5))))
        x = random_view(rng, shape)
        axis = int(rng.integers(-x.ndim, x.ndim))
        periods = rng.integers(-3, 60, int(rng.integers(1, 4))).tolist() if rng.random() < 0.5 else 20
        options = dict(axis=axis, nan=["propagate", "skip"][case % 2])
        function = [twopole.highpass, twopole.super_smoother][case // 2 % 2]
        expected = bits(function(np.ascontiguousarray(x), periods, **options, threads=1))
        out = random_view(rng, expected.shape) if rng.random() < 0.5 else None
        got = function(x, periods, **options, threads=[None, 1, 3][case % 3], out=out)
        assert out is None or got is out
        assert np.array_equal(bits(got), expected), (case, x.shape, x.strides, options, periods)


def test_every_copy_of_a_broadcast_series_gets_its_bits():
    series = prices(30).astype(np.float32)
    expected = bits(twopole.super_smoother(series, [7, 20]))
    rows = twopole.super_smoother(np.broadcast_to(series, (5, 30)), [7, 20])
    columns = twopole.super_smoother(np.broadcast_to(series[:, np.newaxis], (30, 5)), [7, 20], axis=0)
    for k in range(5):
        assert np.array_equal(bits(rows[:, k, :]), expected) and np.array_equal(bits(columns[:, :, k]), expected)
