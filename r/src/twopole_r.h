/* The package's .Call entry points (twopole_r.c), registered in init.c. */
#ifndef TWOPOLE_R_H
#define TWOPOLE_R_H

#include <Rinternals.h>

/* Declares functions that take and return R objects as SEXP, the form .Call passes; a change to a
   parameter list has to be matched by the argument count registered for that function. */
SEXP twopole_r_filter(SEXP call, SEXP samples, SEXP routine, SEXP periods, SEXP nan, SEXP length, SEXP tolerance);
SEXP twopole_r_start(SEXP call, SEXP routine, SEXP period, SEXP nan);
SEXP twopole_r_advance(SEXP call, SEXP saved, SEXP samples);
SEXP twopole_r_advance_many(SEXP call, SEXP states, SEXP samples, SEXP length);
SEXP twopole_r_describe(SEXP saved);
SEXP twopole_r_check_state(SEXP call, SEXP saved);
SEXP twopole_r_warmup(SEXP routine, SEXP period, SEXP tolerance);
SEXP twopole_r_lanes(void);

#endif
