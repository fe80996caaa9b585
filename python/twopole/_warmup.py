"""How many leading outputs still carry the start-up: warmup().

A filter started on a series has no history, so its first outputs stand on
seeds (Highpass +0.0, SuperSmoother its first two samples) rather than on
the samples before the start.  From the third output on, a run started here
and a run started earlier see the same samples, so their difference follows
the poles' free response alone:

    e[n] = decay^(n-1) * (e[1] sin(n angle) - decay e[0] sin((n-1) angle)) / sin(angle)
    |e[n]| <= K decay^n max(|e[0]|, |e[1]|),   K = (1 + decay) / (decay |sin(angle)|)

so every output from n on carries at most `tol` of the start-up once
K decay^n <= tol, that is n >= ln(K / tol) / -ln(decay), and -ln(decay) is
exactly the argument the coefficients give exp.  Both routines share the
poles, so both get the same count.  docs/warmup.md has the derivation.

The constants are the coefficients' own (src/arithmetic/coefficients.hpp),
each operation binary64 in the order the JavaScript package also uses, so
that both give the same counts.
"""
import math
import numbers

import numpy as np

from . import _checks

# The binary64 products the coefficients start from.
DECAY_NUMERATOR = -1.414 * 3.14159
ANGLE_NUMERATOR_DEGREES = 1.414 * 180.0
DEGREES_TO_RADIANS = 3.1415926535 / 180.0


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
    _checks.routine(routine)
    number = _checks.period(period)
    if number <= 0:
        raise ValueError(f"period must be positive for a warm-up, not {number}: period 0 gives NaN from the "
                         "third output on, and a negative period's start-up never dies away")
    tol = _tolerance(tol)
    p = float(number)
    exponent = DECAY_NUMERATOR / p                       # ln(decay), as exp() is given it
    decay = math.exp(exponent)
    angle = (ANGLE_NUMERATOR_DEGREES / p) * DEGREES_TO_RADIANS
    bound = (1.0 + decay) / (decay * abs(math.sin(angle)))
    count = math.ceil((math.log(bound) - math.log(tol)) / -exponent)
    return max(2, count)                                 # the two seeds always stand on no history
