/* The package's .Call entry points (twopole_r.c), registered in init.c. */
#ifndef TWOPOLE_R_H
#define TWOPOLE_R_H

#include <Rinternals.h>

SEXP twopole_r_filter(SEXP samples, SEXP routine, SEXP period, SEXP nan, SEXP length);
SEXP twopole_r_start(SEXP routine, SEXP period, SEXP nan);
SEXP twopole_r_advance(SEXP saved, SEXP samples);
SEXP twopole_r_describe(SEXP saved);
SEXP twopole_r_lanes(void);

#endif
