"""warmup(): the count bounds the start-up transient of a real run, grows with
the period and as tol shrinks, and refuses what has no warm-up."""
import re

import numpy as np
import pytest

import twopole

FUNCTIONS = {"Highpass": twopole.highpass, "SuperSmoother": twopole.super_smoother}


def gapped_prices(start, length=4000, seed=5):
    """Daily closes with a 40% gap up at `start`: the run that begins there
    seeds on the new level while the longer run still carries the old one,
    so the start-up transient is large against the outputs' rounding."""
    rng = np.random.default_rng(seed)
    closes = 100.0 * np.cumprod(1.0 + rng.normal(0.0, 0.01, length))
    closes[start:] *= 1.4
    return closes.astype(np.float32)


@pytest.mark.parametrize("name", FUNCTIONS)
@pytest.mark.parametrize("period", [1, 2, 5, 10, 20, 48, 100])
@pytest.mark.parametrize("tol", [0.1, 1e-2, 1e-3])
def test_after_the_warm_up_a_late_start_agrees_with_an_early_one(name, period, tol):
    function, count = FUNCTIONS[name], twopole.warmup(name, period, tol)
    for start in (1500, 2222, 3001):
        closes = gapped_prices(start)
        early = function(closes, period)[start:].astype(np.float64)      # settled long before `start`
        late = function(closes[start:], period).astype(np.float64)
        difference = np.abs(late - early)
        transient = difference[:2].max()           # what the seeds got wrong
        assert transient > 0
        # The outputs' own binary32 rounding, a few units in the last place
        # of the signal for long periods, is not part of the transient.
        rounding = period * np.spacing(np.float32(np.abs(early).max()))
        assert difference[count:].max() <= tol * transient + rounding, (start, count)
        assert difference[count:].max() <= tol * np.abs(closes).max()      # within tol of the signal too


def test_the_count_grows_with_the_period_and_as_tol_shrinks():
    periods = list(range(1, 400)) + [1000, 10**6, 2**31 - 1]
    tols = [0.9, 0.5, 0.1, 1e-2, 1e-3, 1e-6, 1e-12, 1e-300, 5e-324]
    table = np.array([[twopole.warmup("SuperSmoother", p, tol) for tol in tols] for p in periods])
    assert (table >= 2).all()
    assert (np.diff(table, axis=0) >= 0).all() and (np.diff(table, axis=1) >= 0).all()
    assert table[-1, 0] > table[0, 0] and table[0, -1] > table[0, 0]
    assert [twopole.warmup("Highpass", p) for p in (10, 20, 48, 100)] == [20, 42, 109, 242]
    assert all(type(twopole.warmup("highpass", p, tol)) is int for p in (1, 2**31 - 1) for tol in (0.5, 1e-9))
    # Both routines share their poles, and so their warm-up.
    assert table.tolist() == [[twopole.warmup("HIGHPASS", p, tol) for tol in tols] for p in periods]


@pytest.mark.parametrize("args, error, words", [
    (("Lowpass", 20), ValueError, "routine must be 'Highpass' or 'SuperSmoother' (any letter case), not 'Lowpass'"),
    ((None, 20), TypeError, "routine must be 'Highpass' or 'SuperSmoother', not NoneType"),
    (("Highpass", 20.0), TypeError, "period must be an integer, not float"),
    (("Highpass", 2**31), ValueError, "period must be a signed 32-bit integer"),
    (("Highpass", 0), ValueError, "period must be positive for a warm-up, not 0: period 0 gives NaN"),
    (("Highpass", -5), ValueError, "period must be positive for a warm-up, not -5"),
    (("Highpass", 20, 0), ValueError, "tol must be between 0 and 1 (both excluded), not 0"),
    (("Highpass", 20, 1.0), ValueError, "tol must be between 0 and 1 (both excluded), not 1.0"),
    (("Highpass", 20, -1e-3), ValueError, "tol must be between 0 and 1 (both excluded), not -0.001"),
    (("Highpass", 20, float("nan")), ValueError, "tol must be between 0 and 1 (both excluded), not nan"),
    (("Highpass", 20, "1e-3"), TypeError, "tol must be a real number, not str"),
    (("Highpass", 20, True), TypeError, "tol must be a real number, not a bool"),
    (("Highpass", 20, None), TypeError, "tol must be a real number, not NoneType"),
])
def test_bad_arguments_name_the_argument_and_the_fault(args, error, words):
    with pytest.raises(error, match=re.escape(words)):
        twopole.warmup(*args)


def test_numpy_and_fraction_tolerances_are_real_numbers():
    from fractions import Fraction

    assert twopole.warmup("Highpass", 20, np.float32(1e-3)) == twopole.warmup("Highpass", 20, 1e-3) \
        == twopole.warmup("Highpass", 20, Fraction(1, 1000)) == twopole.warmup("Highpass", np.int64(20))


def test_the_count_is_the_continuing_modules_own():
    # One definition for every surface: TwoPoleWarmup, which the tool, R and
    # the JavaScript package call too.
    from twopole import _native

    export = _native.stream().TwoPoleWarmup
    for routine, number in (("Highpass", 1), ("supersmoother", 2)):
        for period in (1, 2, 20, 100, 12345, 2**31 - 1):
            for tol in (0.9, 1e-3, 1e-12, 5e-324):
                assert twopole.warmup(routine, period, tol) == export(number, period, tol)
    assert export(2, 2**31 - 1, 5e-324) > 2**32          # an int64, not truncated to an int
    assert [export(*args) for args in ((3, 20, 1e-3), (1, 0, 1e-3), (1, 20, 1.0), (1, 20, float("nan")))] == [-1] * 4
