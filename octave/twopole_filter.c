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
}
