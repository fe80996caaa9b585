"""How many leading outputs still carry the start-up: warmup().

The count is the continuing module's own (TwoPoleWarmup in twopole_stream.h,
derived in docs/warmup.md), so that this package, the JavaScript package,
the tool and R give the same number from one definition; here the arguments
are only checked and named.
"""
import numbers

import numpy as np

from . import _checks, _native


def _tolerance(value):
    if isinstance(value, (bool, np.bool_)):
        raise TypeError("tol must be a real number, not a bool")
    if not isinstance(value, numbers.Real):
        raise TypeError(f"tol must be a real number, not {type(value).__name__}")
    tol = float(value)
    if not 0.0 < tol < 1.0:
        raise ValueError(f"tol must be between 0 and 1 (both excluded), not {value!r}")
    return tol


def warmup(routine, period, tol=1e-3):
    """The number of leading outputs of `routine` with `period` that may still
    carry more than `tol` of the start-up transient: drop that many, and each
    output left differs from that of a run started earlier by at most `tol`
    times the difference at the start.

    `routine` is 'Highpass' or 'SuperSmoother' (any letter case); both share
    their poles and get the same count.  `period` is a positive 32-bit
    integer (period 0 gives NaN and a negative period never settles).  `tol`
    is a real number between 0 and 1, both excluded.  The count is at least
    2 (the seeds), grows with the period (42 for period 20 at tol 1e-3, 242
    for period 100) and as tol shrinks.  The outputs' own binary32 rounding is
    not part of it: two runs may keep differing in their last bits.
    """
    number, _ = _checks.routine(routine)
    period = _checks.period(period)
    if period <= 0:
        raise ValueError(f"period must be positive for a warm-up, not {period}: period 0 gives NaN from the "
                         "third output on, and a negative period's start-up never dies away")
    tol = _tolerance(tol)
    count = _native.stream().TwoPoleWarmup(number, period, tol)
    if count < 0:
        raise RuntimeError(f"TwoPoleWarmup refused checked arguments ({number}, {period}, {tol!r})")
    return int(count)
