"""Saved bytes in: pickles, Filter.load and FilterBank.load refuse any bytes
that are not whole, accepted saved states before a state reaches the
module's advancing calls, and a bank whose states mix routines and policies
works as the module runs it.  The asan build runs this file with the
sanitized module, where a state read past its buffer is a reported fault."""
import pickle
import re

import numpy as np
import pytest

import twopole
from conftest import bits


class Tampered:
    """Pickles as a filter does, with the saved bytes chosen by the test."""

    def __init__(self, cls, data):
        self.cls, self.data = cls, data

    def __reduce__(self):
        return twopole._live._restored, (self.cls, self.data)


def saved(routine="Highpass", period=20, nan="propagate", samples=(1.0, 2.0, 3.0)):
    live = twopole.Filter(routine, period, nan=nan)
    live.update(np.array(samples, dtype=np.float32))
    return live.save()


def changed(data, offset, value):
    data = bytearray(data)
    data[offset:offset + len(value)] = value
    return bytes(data)


def version1(data):
    """The same state as modules before the checksum saved it: layout
    version 1, zero in place of the checksum."""
    return changed(changed(data, 4, b"\x01\x00"), 12, bytes(4))


GOOD = saved()
# Version 1 has no checksum, so a field changed in it reaches the field's own check.
GOOD_V1 = version1(GOOD)
SIZE = "must be 64 bytes long (one saved state), not {}"
SIZES = "must hold one or more saved states of 64 bytes each, not {} bytes"

REFUSED = [
    # (class, bytes, error, the words after the name)
    (twopole.Filter, b"", ValueError, SIZE.format(0)),
    (twopole.Filter, GOOD[:63], ValueError, SIZE.format(63)),
    (twopole.Filter, GOOD + GOOD, ValueError, SIZE.format(128)),
    (twopole.FilterBank, b"", ValueError, SIZES.format(0)),
    (twopole.FilterBank, GOOD + GOOD[:1], ValueError, SIZES.format(65)),
    (twopole.Filter, changed(GOOD, 0, b"TPsx"), ValueError, "cannot be loaded: not a saved twopole state (wrong tag)"),
    (twopole.Filter, changed(GOOD, 4, b"\x03\x00"), ValueError,
     "cannot be loaded: a saved layout version this module does not read"),
    (twopole.Filter, changed(GOOD_V1, 6, b"\x03"), ValueError, "cannot be loaded: an unknown routine"),
    (twopole.Filter, changed(GOOD_V1, 7, b"\x02"), ValueError, "cannot be loaded: an unknown NaN policy"),
    (twopole.Filter, changed(GOOD_V1, 12, b"\x01"), ValueError, "cannot be loaded: a field no state can hold"),
    (twopole.FilterBank, GOOD + changed(GOOD_V1, 16, b"\xff" * 8), ValueError,
     " (state 1, bytes 64 to 127) cannot be loaded: a field no state can hold"),
    (twopole.Filter, changed(GOOD, 40, bytes([GOOD[40] ^ 0x10])), ValueError, "cannot be loaded: damaged (checksum)"),
    (twopole.Filter, changed(GOOD, 6, b"\x02"), ValueError, "cannot be loaded: damaged (checksum)"),
    (twopole.FilterBank, GOOD + changed(GOOD, 9, b"\x01"), ValueError,
     " (state 1, bytes 64 to 127) cannot be loaded: damaged (checksum)"),
    (twopole.Filter, "TPst" * 16, TypeError, "must be bytes (saved states), not str"),
    (twopole.Filter, 64, TypeError, "must be bytes (saved states), not int"),
]


@pytest.mark.parametrize("cls, data, error, words", REFUSED)
@pytest.mark.parametrize("via", ["pickle", "load"])
def test_bytes_that_are_not_whole_accepted_states_are_refused(via, cls, data, error, words):
    if via == "pickle":
        name, call = f"the pickled {cls.__name__}", lambda: pickle.loads(pickle.dumps(Tampered(cls, data)))
    else:
        name, call = "bytes", lambda: cls.load(data)
    with pytest.raises(error, match="^" + re.escape(name + ("" if words.startswith(" ") else " ") + words)):
        call()


def test_a_filter_reports_what_its_bytes_hold_and_version_1_still_loads():
    series = np.linspace(100.0, 110.0, 30, dtype=np.float32)
    live = twopole.Filter("SuperSmoother", 14, nan="skip")
    live.update(series[:20])
    assert (live.samples, live.layout_version) == (20, 2)
    for data, version in [(live.save(), 2), (version1(live.save()), 1)]:
        for loaded in (twopole.Filter.load(data), pickle.loads(pickle.dumps(Tampered(twopole.Filter, data)))):
            fields = (loaded.routine, loaded.period, loaded.nan, loaded.samples, loaded.layout_version)
            assert fields == ("SuperSmoother", 14, "skip", 20, version)
            assert loaded.copy().layout_version == version
            assert loaded.save() == live.save()  # saved again in version 2, the same state
            assert bits(loaded.update(series[20:])).tolist() == bits(live.copy().update(series[20:])).tolist()
    bank = twopole.FilterBank.load(live.save() + version1(twopole.Filter("Highpass", 5).save()))
    assert bank.layout_versions == (2, 1)
    assert bank.samples.tolist() == [20, 0]


def test_a_pickle_restores_only_twopole_filters():
    with pytest.raises(TypeError, match="must be a Filter or a FilterBank, not <class 'dict'>"):
        pickle.loads(pickle.dumps(Tampered(dict, GOOD)))


def test_load_gives_back_what_save_gave():
    series = np.linspace(100.0, 120.0, 80, dtype=np.float32)
    live = twopole.Filter("SuperSmoother", 14, nan="skip")
    live.update(series[:30])
    for data in (live.save(), bytearray(live.save()), memoryview(live.save())):
        again = twopole.Filter.load(data)
        assert again.save() == live.save() and repr(again) == repr(live)
        expected = twopole.super_smoother(series, 14, nan="skip")[30:]
        assert np.array_equal(bits(again.update(series[30:])), bits(expected))
    bank = twopole.FilterBank("Highpass", [5, 48])
    assert twopole.FilterBank.load(bank.save()).save() == bank.save()


MIXED = [("Highpass", 5, "propagate"), ("SuperSmoother", 20, "skip"), ("Highpass", 48, "skip"),
         ("SuperSmoother", 3, "propagate")] * 5      # more states than one SIMD group


@pytest.mark.parametrize("via", ["pickle", "load"])
def test_a_bank_that_mixes_routines_and_policies_runs_each_state_as_its_own(via):
    data = b"".join(twopole.Filter(routine, period, nan=nan).save() for routine, period, nan in MIXED)
    bank = pickle.loads(pickle.dumps(Tampered(twopole.FilterBank, data))) if via == "pickle" \
        else twopole.FilterBank.load(data)
    assert bank.routines == tuple(routine for routine, _, _ in MIXED)
    assert bank.nans == tuple(nan for _, _, nan in MIXED)
    assert bank.periods.tolist() == [period for _, period, _ in MIXED]
    with pytest.raises(ValueError, match=re.escape("this bank mixes routines (Highpass, SuperSmoother): "
                                                   "see .routines")):
        bank.routine
    with pytest.raises(ValueError, match=re.escape("this bank mixes nans (propagate, skip): see .nans")):
        bank.nan
    assert repr(bank) == ("twopole.FilterBank(<mixed: Highpass, SuperSmoother>, <20 periods>, "
                          "nan=<mixed: propagate, skip>)")

    rng = np.random.default_rng(5)
    rows = (100.0 + np.cumsum(rng.normal(0.0, 1.0, (len(MIXED), 40)), axis=1)).astype(np.float32)
    rows[:, 7] = np.nan
    got = np.concatenate([bank.update(rows[:, :25]), bank.peek(rows[:, 25])[:, np.newaxis],
                          bank.update(rows[:, 25])[:, np.newaxis], bank.update(rows[:, 26:])], axis=1)
    for (routine, period, nan), row, out in zip(MIXED, rows, got):
        function = twopole.highpass if routine == "Highpass" else twopole.super_smoother
        expected = function(row, period, nan=nan)
        expected = np.concatenate([expected[:26], expected[25:]])
        assert np.array_equal(bits(out), bits(expected)), (routine, period, nan)


def test_a_uniform_bank_names_its_routine_and_policy():
    bank = twopole.FilterBank("superSMOOTHER", [3, 4], nan="skip")
    assert (bank.routine, bank.nan, bank.routines, bank.nans) == \
        ("SuperSmoother", "skip", ("SuperSmoother",) * 2, ("skip",) * 2)
    assert repr(bank) == "twopole.FilterBank('SuperSmoother', <2 periods>, nan='skip')"
