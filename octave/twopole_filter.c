/*
 * y = twopole_filter(routine, x, period, 'nan', policy)
 *
 * The filter of every series of x, as a single array of its shape: a vector
 * is one series, a matrix one series a column (an N-d array: along its
 * first dimension that is not 1).  Help text:
 * twopole_filter.m.  MEX API only.
 */
#include "twopole_mex.h"

#include <limits.h>
#include <math.h>
#include <stdio.h>

/* Whether sample i of x is NaN. */
static int nan_at(const mxArray *x, mwSize i) {
    return mxIsDouble(x) ? isnan(((const double *)mxGetData(x))[i]) : isnan(((const float *)mxGetData(x))[i]);
}

/* Under the default policy a NaN sample makes every later output of its
   series NaN, which a long result hides well: one warning (identifier
   twopole:nanPropagates) names the first series where it happened, its
   first NaN sample and nan 'skip'.  It costs one look at each series' last
   output unless one is NaN. */
static void warn_if_poisoned(const mxArray *x, const mxArray *result, mwSize series, mwSize length) {
    const float *y = (const float *)mxGetData(result);
    for (mwSize k = 0; k < series; ++k) {
        const mwSize at = k * length;
        if (!isnan(y[at + length - 1])) continue;
        mwSize first = 0;
        while (first < length && !nan_at(x, at + first)) ++first;
        /* The first two outputs are seeds, not steps: the NaN shows from the
           third output on. */
        const mwSize start = first < 2 ? 2 : first;
        if (first == length || start >= length) continue;
        int all = 1;
        for (mwSize i = start; all && i < length; ++i) all = isnan(y[at + i]);
        if (!all) continue;
        char sample[64];
        if (series == 1)
            snprintf(sample, sizeof sample, "x(%lu)", (unsigned long)(first + 1));
        else if (mxGetNumberOfDimensions(x) == 2)
            snprintf(sample, sizeof sample, "x(%lu, %lu)", (unsigned long)(first + 1), (unsigned long)(k + 1));
        else
            snprintf(sample, sizeof sample, "x(%lu)", (unsigned long)(at + first + 1));
        mexWarnMsgIdAndTxt("twopole:nanPropagates",
                           "%s is NaN, and under the default 'nan', 'propagate' every later output of its series "
                           "(from %lu on) is NaN; pass 'nan', 'skip' to filter past missing samples",
                           sample, (unsigned long)(start + 1));
        return;
    }
}

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    twopole_mex_check_counts(nrhs, 3, INT_MAX, nlhs, 1);
    const int32_t routine = twopole_mex_routine(prhs[0]);
    twopole_mex_check_samples(prhs[1], "x");
    const int32_t period = twopole_mex_period(prhs[2]);
    const int32_t policy = twopole_mex_options(nrhs - 3, prhs + 3);

    const mxArray *x = prhs[1];
    const mwSize total = mxGetNumberOfElements(x);
    /* Each series runs down the first dimension that is not 1, as filter()
       takes it: a row vector is one series, a matrix one a column.  Leading
       dimensions of 1 hold nothing between a series' samples, so each
       series is contiguous. */
    const mwSize *dims = mxGetDimensions(x);
    mwSize length = 1;
    for (mwSize d = 0; d < mxGetNumberOfDimensions(x); ++d)
        if (dims[d] != 1) {
            length = dims[d];
            break;
        }
    const mwSize series = length == 0 ? 0 : total / length;

    /* Every series starts from the same fresh state; a group of them at a
       time needs room, whatever the number of columns. */
    TwoPoleState fresh, states[TWOPOLE_MEX_GROUP];
    TwoPoleStart(&fresh, routine, period, policy); /* the arguments are checked */
    plhs[0] = twopole_mex_run(states, series, length, x, &fresh);
    if (policy == TWOPOLE_NAN_PROPAGATE && length > 0) warn_if_poisoned(x, plhs[0], series, length);
}
