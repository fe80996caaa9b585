/*
 * What the MEX functions (twopole_filter, twopole_state, twopole_warmup,
 * twopole_advance) share: argument checks that refuse with an error
 * identifier, states to and from their 64 saved bytes, and the filtering of
 * a column-major array, each column one series.
 *
 * Written against the MEX API alone (mex.h, matrix.h), so that the same
 * source builds with Octave's mkoctfile --mex and with MATLAB's mex.
 *
 * Errors.  Every check runs before the first sample is filtered, and
 * everything a call allocates is an mxArray or comes from mxMalloc: an
 * error leaves nothing behind, and the interpreter goes on.
 */
#ifndef TWOPOLE_MEX_H
#define TWOPOLE_MEX_H

#include "mex.h"

#include "twopole_stream.h"

/* Refuses the call: `id` is "twopole:..." and the message names the
   argument and the fault (the interpreter names the function).  Does not
   return. */
void twopole_mex_fail(const char *id, const char *format, ...);

/* The call's argument counts, within [least, most] inputs and at most
   `outputs` outputs. */
void twopole_mex_check_counts(int nrhs, int least, int most, int nlhs, int outputs);

/* The routine named by a text argument: TWOPOLE_HIGHPASS or
   TWOPOLE_SUPER_SMOOTHER ("Highpass", "SuperSmoother", any letter case). */
int32_t twopole_mex_routine(const mxArray *name);

/* One whole number from -2147483648 to 2147483647, of any real numeric
   class. */
int32_t twopole_mex_period(const mxArray *period);

/* The options after the period, as name-value pairs: 'nan', 'propagate' or
   'skip'.  Gives the NaN policy (TWOPOLE_NAN_PROPAGATE by default). */
int32_t twopole_mex_options(int count, const mxArray *options[]);

/* The samples: a real, full single or double array. */
void twopole_mex_check_samples(const mxArray *x, const char *what);

/* The states that a uint8 array of saved bytes holds: a vector of 64 bytes
   is one state, a 64-by-K matrix K states, one a column.  Every state is
   loaded through TwoPoleLoad, which decides what it refuses.  Returns the
   states (mxMalloc'd) and their count. */
TwoPoleState *twopole_mex_load_states(const mxArray *saved, mwSize *count);

/* A 64-by-K uint8 matrix (rows x cols of the given shape) of the states'
   saved bytes. */
mxArray *twopole_mex_save_states(const TwoPoleState *states, mwSize count, mwSize rows, mwSize cols);

/* The filter of x (real, full, single or double), as a new single array of
   its shape: `series` series of `length` samples each, one after the other
   in memory (a matrix's columns).  Without `fresh`, each series advances
   through its own state of `states`; with it, every series starts from
   `fresh`, and `states` is room for TWOPOLE_MEX_GROUP states that the
   series use a group at a time. */
#define TWOPOLE_MEX_GROUP 32
mxArray *twopole_mex_run(TwoPoleState *states, mwSize series, mwSize length, const mxArray *x,
                         const TwoPoleState *fresh);

#endif /* TWOPOLE_MEX_H */
