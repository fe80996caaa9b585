/*
 * n = twopole_warmup(routine, period)
 * n = twopole_warmup(routine, period, tol)
 *
 * How many leading outputs may still carry the start-up transient: the
 * continuing module's own count (TwoPoleWarmup), the one every other host
 * gives.  Help text: twopole_warmup.m.  MEX API only.
 */
#include "twopole_mex.h"

#include <math.h>

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    twopole_mex_check_counts(nrhs, 2, 3, nlhs, 1);
    const int32_t routine = twopole_mex_routine(prhs[0]);
    const int32_t period = twopole_mex_period(prhs[1]);
    if (period <= 0)
        twopole_mex_fail("twopole:badPeriod",
                         "period must be positive for a warm-up, not %ld: period 0 gives NaN from the third output "
                         "on, and a negative period's start-up never dies away",
                         (long)period);
    double tol = 1e-3;
    if (nrhs == 3) {
        const mxArray *given = prhs[2];
        const int scalar = mxIsNumeric(given) && !mxIsComplex(given) && !mxIsSparse(given) &&
                           mxGetNumberOfElements(given) == 1;
        tol = scalar ? mxGetScalar(given) : NAN;
        /* Written so that NaN fails too. */
        if (!(tol > 0.0 && tol < 1.0))
            twopole_mex_fail("twopole:badTolerance",
                             "tol must be one real number between 0 and 1, both excluded (1e-3 by default)");
    }
    const int64_t count = TwoPoleWarmup(routine, period, tol);
    if (count < 0) twopole_mex_fail("twopole:badTolerance", "the warm-up count refused tol %g", tol);
    /* A double holds every count up to 2^53 exactly, far past any period's. */
    plhs[0] = mxCreateDoubleScalar((double)count);
}
