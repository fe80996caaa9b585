/* Registers the .Call entry points and nothing else: R finds no other
   symbol of the package's library by name. */
#include <R.h>
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>
#include <Rinternals.h>

#include "twopole_r.h"

static const R_CallMethodDef callMethods[] = {
    {"twopole_r_filter", (DL_FUNC)&twopole_r_filter, 7},
    {"twopole_r_start", (DL_FUNC)&twopole_r_start, 4},
    {"twopole_r_advance", (DL_FUNC)&twopole_r_advance, 3},
    {"twopole_r_advance_many", (DL_FUNC)&twopole_r_advance_many, 4},
    {"twopole_r_describe", (DL_FUNC)&twopole_r_describe, 1},
    {"twopole_r_check_state", (DL_FUNC)&twopole_r_check_state, 2},
    {"twopole_r_warmup", (DL_FUNC)&twopole_r_warmup, 3},
    {"twopole_r_lanes", (DL_FUNC)&twopole_r_lanes, 0},
    {NULL, NULL, 0}};

void attribute_visible R_init_twopole(DllInfo *dll) {
    R_registerRoutines(dll, NULL, callMethods, NULL, NULL);
    R_useDynamicSymbols(dll, FALSE);
    R_forceSymbols(dll, TRUE);
}
