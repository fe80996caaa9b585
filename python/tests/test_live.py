"""Filter and FilterBank: updates on any split give the whole-series call bit
for bit; peeks change nothing; copies and pickles continue alike; pickles
carry the module's portable saved bytes."""
import copy
import pickle
import re

import numpy as np
import pytest

import twopole
from conftest import bits


def prices(shape, seed=3):
    rng = np.random.default_rng(seed)
    return (100.0 * np.cumprod(1.0 + rng.normal(0.0, 0.01, shape), axis=-1)).astype(np.float32)


def split(series, cuts):
    edges = [0, *cuts, series.shape[-1]]
    return [series[..., a:b] for a, b in zip(edges, edges[1:])]


@pytest.mark.parametrize("routine, name", [("SuperSmoother", "SuperSmoother"), ("highpass", "Highpass"),
                                           ("HIGHPASS", "Highpass")])
@pytest.mark.parametrize("nan", ["propagate", "skip"])
@pytest.mark.parametrize("cuts", [[], [0, 1, 2, 3], [1], [2, 2, 9], [100, 101, 150]])
def test_filter_updates_on_any_split_give_the_whole_series(routine, name, nan, cuts):
    series = prices(200)
    series[[0, 50, 120]] = np.nan
    function = twopole.highpass if name == "Highpass" else twopole.super_smoother
    live = twopole.Filter(routine, 20, nan=nan)
    pieces = []
    for piece in split(series, cuts):
        if piece.size == 1:
            value = live.update(float(piece[0]))      # a scalar in, np.float32 out
            assert type(value) is np.float32
            pieces.append([value])
        else:
            pieces.append(live.update(piece))
    assert np.array_equal(bits(np.concatenate(pieces)), bits(function(series, 20, nan=nan)))
    assert (live.routine, live.period, live.nan) == (name, 20, nan)


def test_peek_gives_the_next_output_and_changes_nothing():
    series = prices(50)
    live = twopole.Filter("SuperSmoother", 10)
    for k, value in enumerate(series):
        forming = live.peek(value * 1.01)
        assert type(forming) is np.float32
        peeked = live.peek(value)
        assert bits(peeked) == bits(live.update(value)), k
    assert np.array_equal(bits(twopole.Filter("SuperSmoother", 10).update(series)),
                          bits(twopole.super_smoother(series, 10)))


@pytest.mark.parametrize("duplicate", [lambda f: f.copy(), copy.copy, copy.deepcopy,
                                       lambda f: pickle.loads(pickle.dumps(f))])
def test_copies_and_pickles_continue_independently(duplicate):
    series = prices(300)
    expected = bits(twopole.highpass(series, 48, nan="skip"))
    live = twopole.Filter("Highpass", 48, nan="skip")
    live.update(series[:100])
    twin = duplicate(live)
    assert (twin.routine, twin.period, twin.nan) == ("Highpass", 48, "skip")
    assert np.array_equal(bits(twin.update(series[100:])), expected[100:])
    assert np.array_equal(bits(live.update(series[100:])), expected[100:])  # untouched by the twin

    bank = twopole.FilterBank("Highpass", [48, 48, 5])
    rows = np.stack([series, series[::-1], series])
    bank.update(rows[:, :100])
    twins = duplicate(bank)
    assert len(twins) == 3 and twins.periods.tolist() == [48, 48, 5]
    for continued in (twins.update(rows[:, 100:]), bank.update(rows[:, 100:])):
        for row, got, period in zip(rows, continued, [48, 48, 5]):
            assert np.array_equal(bits(got), bits(twopole.highpass(row, period)[100:]))


def test_pickles_carry_the_portable_saved_bytes():
    # Little-endian fields at fixed offsets, the coefficients inside: what
    # any build of the module (the Windows DLLs included) loads.
    live = twopole.Filter("SuperSmoother", 20)
    live.update([1.0, 2.0, 3.0])
    saved = live.save()
    assert len(saved) == 64 and saved[:4] == b"TPst" and saved[4:6] == b"\x02\x00"
    assert saved[6] == 2 and saved[7] == 0 and int.from_bytes(saved[8:12], "little") == 20
    assert int.from_bytes(saved[16:24], "little") == 3
    assert np.frombuffer(saved[56:60], "<f4")[0] == 3.0
    assert saved in pickle.dumps(live)
    bank = twopole.FilterBank("Highpass", [5, 6])
    assert len(bank.save()) == 128 and bank.save()[64 + 8:64 + 12] == (6).to_bytes(4, "little")


def test_damaged_pickles_are_refused():
    data = bytearray(twopole.Filter("Highpass", 5).save())
    data[0:4] = b"XXXX"
    with pytest.raises(ValueError, match="not a saved twopole state"):
        twopole._live._restored(twopole.Filter, bytes(data))
    with pytest.raises(ValueError, match="must hold one or more saved states of 64 bytes each, not 4 bytes"):
        twopole._live._restored(twopole.FilterBank, b"TPst")


@pytest.mark.parametrize("cuts", [[], [1], [1, 2], [7, 8, 40]])
def test_bank_updates_on_any_split_give_each_whole_series(cuts):
    periods = [20, 20, 48, 5, 0] * 7     # repeated periods, more filters than one SIMD group
    rows = prices((len(periods), 60))
    rows[3, :4] = np.nan
    for nan in ("propagate", "skip"):
        bank = twopole.FilterBank("SuperSmoother", periods, nan=nan)
        pieces = []
        for piece in split(rows, cuts):
            if piece.shape[1] == 1:
                peeked = bank.peek(piece[:, 0])
                stepped = bank.update(piece[:, 0])    # one new sample for each filter: shape (n,)
                assert stepped.shape == (len(periods),) and np.array_equal(bits(peeked), bits(stepped))
                pieces.append(stepped[:, np.newaxis])
            else:
                pieces.append(bank.update(np.asfortranarray(piece)))
        got = np.concatenate(pieces, axis=1)
        for row, out, period in zip(rows, got, periods):
            assert np.array_equal(bits(out), bits(twopole.super_smoother(row, period, nan=nan)))


@pytest.mark.parametrize("make, error, words", [
    (lambda: twopole.Filter("Lowpass", 20), ValueError, "routine must be 'Highpass' or 'SuperSmoother'"),
    (lambda: twopole.Filter(1, 20), TypeError, "routine must be"),
    (lambda: twopole.Filter("Highpass", 20.5), TypeError, "period must be an integer, not float"),
    (lambda: twopole.Filter("Highpass", 2**31), ValueError, "signed 32-bit"),
    (lambda: twopole.Filter("Highpass", 20, nan="zero"), ValueError, "nan must be 'propagate' or 'skip'"),
    (lambda: twopole.Filter("Highpass", 20).update([[1.0]]), ValueError,
     "values must be a real number or a 1-D array, not 2-dimensional"),
    (lambda: twopole.Filter("Highpass", 20).update("1.5"), TypeError, "values must"),
    (lambda: twopole.Filter("Highpass", 20).peek([1.0, 2.0]), TypeError, "value must be one real number"),
    (lambda: twopole.FilterBank("Highpass", 20), TypeError, "periods must be a 1-D sequence"),
    (lambda: twopole.FilterBank("Highpass", []), ValueError, "periods: the sequence of periods is empty"),
    (lambda: twopole.FilterBank("Highpass", [5, 6]).update([1.0, 2.0, 3.0]), ValueError,
     "block must be a real number, or of shape (2,) or (2, T) for 2 filters, not (3,)"),
    (lambda: twopole.FilterBank("Highpass", [5, 6]).update(np.zeros((2, 3, 1))), ValueError,
     "block must be a real number, or of shape"),
    (lambda: twopole.FilterBank("Highpass", [5, 6]).update(["a", "b"]), TypeError, "block must hold real numbers"),
])
def test_bad_arguments(make, error, words):
    with pytest.raises(error, match=re.escape(words)):
        make()


@pytest.mark.parametrize("scalar", [2753.25, 2753, np.float32(2753.25), np.float64(2753.25), np.array(2753.25),
                                    np.int16(2753)])
def test_a_scalar_is_one_sample_for_every_filter(scalar):
    periods = [20, 48, 5] * 7
    history = prices((len(periods), 30))
    bank = twopole.FilterBank("Highpass", periods, nan="skip")
    bank.update(history)
    same = np.full(len(periods), scalar, dtype=np.float32)
    peeked, expected = bank.peek(scalar), bank.peek(same)
    assert peeked.shape == (len(periods),) and np.array_equal(bits(peeked), bits(expected))
    assert np.array_equal(bits(bank.update(scalar)), bits(expected))
    twin = bank.copy()
    assert np.array_equal(bits(bank.update(scalar)), bits(twin.update(same)))
    live = twopole.Filter("SuperSmoother", 20)
    live.update(history[0])
    value = live.update(scalar)
    assert type(value) is np.float32
    assert bits(value) == bits(twopole.super_smoother(np.append(history[0], np.float32(scalar)), 20)[-1])


def test_filter_update_of_a_series_gives_a_series_with_its_index():
    pd = pytest.importorskip("pandas")
    closes = pd.Series(prices(60), index=pd.date_range("2024-01-01", periods=60, freq="D"), name="close")
    live = twopole.Filter("SuperSmoother", 20)
    first, rest = live.update(closes[:25]), live.update(closes[25:].astype("Float64"))   # nullable dtype too
    for part, source in ((first, closes[:25]), (rest, closes[25:])):
        assert isinstance(part, pd.Series) and part.index.equals(source.index)
        assert part.name == "SuperSmoother(20)" and part.dtype == np.float32
    assert np.array_equal(bits(pd.concat([first, rest])), bits(twopole.super_smoother(closes.to_numpy(), 20)))
    with pytest.raises(TypeError, match=re.escape("values: the Series must hold real numbers, not object")):
        live.update(pd.Series(["a", "b"]))


@pytest.mark.parametrize("make, error, words", [
    (lambda: twopole.Filter("Highpass", 20).update(True), TypeError, "values must be a real number or a 1-D array, "
                                                                     "not bool"),
    (lambda: twopole.Filter("Highpass", 20).peek(True), TypeError, "value must be one real number, not bool"),
    (lambda: twopole.FilterBank("Highpass", [5, 6]).update(True), TypeError,
     "block must be a real number or an array, not bool"),
    (lambda: twopole.FilterBank("Highpass", [5, 6]).peek("2"), TypeError,
     "block must be a real number or an array, not str"),
    (lambda: twopole.FilterBank("Highpass", [5, 6]).peek([[1.0, 2.0]]), ValueError,
     "block must be a real number, or of shape (2,) or (2, T) for 2 filters, not (1, 2)"),
])
def test_bad_samples(make, error, words):
    with pytest.raises(error, match=re.escape(words)):
        make()


def test_a_bank_reads_a_time_major_block_where_it_lies():
    panel = prices((40, 300)).T.copy()       # (T, n) in C order: bar t of every symbol in row t
    periods = list(range(5, 45))
    bank = twopole.FilterBank("SuperSmoother", periods, nan="skip")
    first, rest = bank.update(panel[:100].T), bank.peek(panel[100:].T)
    assert first.flags.f_contiguous and rest.shape == (40, 200)
    for k, period in enumerate(periods):
        expected = twopole.super_smoother(panel[:, k], period, nan="skip")
        assert np.array_equal(bits(np.concatenate([first[k], rest[k]])), bits(expected)), period
