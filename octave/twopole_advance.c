/*
 * [y, s] = twopole_advance(s, x)
 *
 * Continues saved states over more samples: one state (64 saved bytes) over
 * a vector, or a 64-by-N matrix of states over the N columns of x.  Gives
 * the outputs as a single array of x's shape and the states after them, of
 * s's shape.  Help text: twopole_advance.m.  MEX API only.
 */
#include "twopole_mex.h"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    twopole_mex_check_counts(nrhs, 2, 2, nlhs, 2);
    mwSize count = 0;
    TwoPoleState *states = twopole_mex_load_states(prhs[0], &count);
    const mxArray *x = prhs[1];
    twopole_mex_check_samples(x, "x");

    const mwSize total = mxGetNumberOfElements(x);
    const mwSize rows = mxGetM(x), cols = mxGetN(x);
    const int matrix = mxGetNumberOfDimensions(x) == 2;
    mwSize series, length;
    if (count == 1) {
        if (!matrix || (rows != 1 && cols != 1 && total != 0))
            twopole_mex_fail("twopole:badShape",
                             "x must be one series (a vector) for one state, not a %lux%lu%s array; a 64-by-N matrix "
                             "of states takes the N columns of a matrix", (unsigned long)rows, (unsigned long)cols,
                             matrix ? "" : "x...");
        series = 1;
        length = total;
    } else {
        if (!matrix || cols != count)
            twopole_mex_fail("twopole:badShape",
                             "x must have one column for each of the %lu states, not %lu%s", (unsigned long)count,
                             (unsigned long)cols, matrix ? "" : " (x must be a matrix)");
        series = count;
        length = rows;
    }
    plhs[0] = twopole_mex_run(states, series, length, x, NULL);
    if (nlhs > 1) plhs[1] = twopole_mex_save_states(states, count, mxGetM(prhs[0]), mxGetN(prhs[0]));
    mxFree(states);
}
