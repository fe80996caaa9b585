/*
 * s = twopole_state(routine, period, 'nan', policy)
 * info = twopole_state(s)
 *
 * A fresh state as its 64 saved bytes (a 64-by-1 uint8 column), or what the
 * saved bytes of one or more states hold, as a struct array.  Help text:
 * twopole_state.m.  MEX API only.
 */
#include "twopole_mex.h"

#include <limits.h>

#include <stdio.h>

static mxArray *described(const TwoPoleState *states, mwSize count) {
    static const char *fields[] = {"routine", "period", "nan", "samples"};
    mxArray *info = mxCreateStructMatrix(1, count, 4, fields);
    for (mwSize k = 0; k < count; ++k) {
        const TwoPoleState *s = &states[k];
        mxSetField(info, k, "routine",
                   mxCreateString(s->routine == TWOPOLE_HIGHPASS ? "Highpass" : "SuperSmoother"));
        mxSetField(info, k, "period", mxCreateDoubleScalar((double)s->period));
        mxSetField(info, k, "nan", mxCreateString(s->nanPolicy == TWOPOLE_NAN_SKIP ? "skip" : "propagate"));
        /* The count as int64: a double could not hold every count exactly. */
        mxArray *samples = mxCreateNumericMatrix(1, 1, mxINT64_CLASS, mxREAL);
        *(int64_t *)mxGetData(samples) = s->samples;
        mxSetField(info, k, "samples", samples);
    }
    return info;
}

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    /* One argument that is not text: saved bytes to describe (a routine
       without its period is a missing argument). */
    if (nrhs == 1 && !mxIsChar(prhs[0]) && !mxIsClass(prhs[0], "string")) {
        twopole_mex_check_counts(nrhs, 1, 1, nlhs, 1);
        mwSize count = 0;
        TwoPoleState *states = twopole_mex_load_states(prhs[0], &count);
        plhs[0] = described(states, count);
        mxFree(states);
        return;
    }
    twopole_mex_check_counts(nrhs, 2, INT_MAX, nlhs, 1);
    const int32_t routine = twopole_mex_routine(prhs[0]);
    const int32_t period = twopole_mex_period(prhs[1]);
    const int32_t policy = twopole_mex_options(nrhs - 2, prhs + 2);
    TwoPoleState state;
    TwoPoleStart(&state, routine, period, policy); /* the arguments are checked */
    plhs[0] = twopole_mex_save_states(&state, 1, TWOPOLE_SAVED_SIZE, 1);
}
