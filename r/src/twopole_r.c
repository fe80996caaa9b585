/*
 * The package's native entry points, called through .Call only.  Each one
 * works through the continuing module's C API (twopole_stream.h): the same
 * states, saved bytes and arithmetic as every other binding.
 *
 * Memory.  Everything a call needs is allocated before its first sample is
 * filtered, as R objects or with R_alloc, and the states are plain data: an
 * interrupt (R_CheckUserInterrupt between blocks) or an error unwinds
 * through these C frames and leaves nothing behind.
 *
 * Copies.  Samples go through one block of binary32 values at a time: each
 * block is rounded once into it, filtered in place (which the module allows
 * and which gives the filter of the input), and widened once into the
 * result, which is the only vector of the call's full length.
 */
#include <R.h>
#include <Rinternals.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "twopole_stream.h"
#include "twopole_r.h"

/* Samples a block holds: big enough that a block costs far more than the
   check for an interrupt after it, small enough to stay in the L2 cache. */
#define BLOCK_SAMPLES 32768

/* Series of a matrix filtered together, at most. */
#define GROUP_SERIES 32

/* ---- saved bytes in ---------------------------------------------------- */

static int32_t little32(const unsigned char *p) {
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

static int64_t little64(const unsigned char *p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return (int64_t)v;
}

/* Loads `saved` into `state`, or stops with a message that says which fault
   made TwoPoleLoad refuse it (the module decides; the bytes only name it). */
static void twopole_r_load(TwoPoleState *state, SEXP saved) {
    if (TYPEOF(saved) != RAWSXP)
        Rf_error("state must be a twopole_state (the 64 saved bytes as a raw vector), not %s data",
                 Rf_type2char(TYPEOF(saved)));
    const unsigned char *b = RAW(saved);
    const R_xlen_t size = XLENGTH(saved);
    switch (TwoPoleLoad(state, b, (size_t)size)) {
    case TWOPOLE_OK:
        return;
    case TWOPOLE_ERROR_SAVED_SIZE:
        Rf_error("state must be %d bytes long (one saved twopole state), not %.0f", TWOPOLE_SAVED_SIZE,
                 (double)size);
    case TWOPOLE_ERROR_SAVED_TAG:
        Rf_error("state is not a saved twopole state: its first 4 bytes are %02x %02x %02x %02x, "
                 "not the tag \"TPst\" (54 50 73 74)", b[0], b[1], b[2], b[3]);
    case TWOPOLE_ERROR_SAVED_VERSION:
        Rf_error("state has saved layout version %d; this package reads version %d",
                 (int)(b[4] | b[5] << 8), TWOPOLE_SAVED_VERSION);
    case TWOPOLE_ERROR_ROUTINE:
        Rf_error("state names an unknown routine, %d (1 is highpass, 2 super_smoother)", (int)b[6]);
    case TWOPOLE_ERROR_NAN_POLICY:
        Rf_error("state names an unknown NaN policy, %d (0 is propagate, 1 skip)", (int)b[7]);
    case TWOPOLE_ERROR_SAVED_FIELD:
        if (little64(b + 16) < 0)
            Rf_error("state has a negative sample count, %lld", (long long)little64(b + 16));
        Rf_error("state has a reserved field that is not zero: the 4 bytes at offset 12 hold %d", (int)little32(b + 12));
    default:
        Rf_error("state cannot be loaded");
    }
}

static SEXP saved_bytes(const TwoPoleState *state) {
    SEXP saved = PROTECT(Rf_allocVector(RAWSXP, TWOPOLE_SAVED_SIZE));
    TwoPoleSave(state, RAW(saved));
    UNPROTECT(1);
    return saved;
}

/* ---- samples through blocks -------------------------------------------- */

/* Rounds samples[from, from + n) to binary32, once; returns whether any is
   a NaN (NA included).  Integers' NA is a NaN here too. */
static int round_in(SEXP samples, R_xlen_t from, R_xlen_t n, float *block) {
    int nan = 0;
    if (TYPEOF(samples) == INTSXP) {
        const int *in = INTEGER(samples) + from;
        for (R_xlen_t i = 0; i < n; ++i) {
            if (in[i] == NA_INTEGER) {
                block[i] = NAN;
                nan = 1;
            } else {
                block[i] = (float)in[i];
            }
        }
    } else {
        const double *in = REAL(samples) + from;
        for (R_xlen_t i = 0; i < n; ++i) block[i] = (float)in[i];
        for (R_xlen_t i = 0; i < n; ++i) nan |= block[i] != block[i];
    }
    return nan;
}

/* Widens a block's outputs into the result, and puts NA back wherever the
   sample was NA: rounding to binary32 loses the payload that marks it. */
static void widen_out(SEXP samples, R_xlen_t from, R_xlen_t n, const float *block, int nan, double *result) {
    double *out = result + from;
    for (R_xlen_t i = 0; i < n; ++i) out[i] = (double)block[i];
    if (!nan) return;
    if (TYPEOF(samples) == INTSXP) {
        const int *in = INTEGER(samples) + from;
        for (R_xlen_t i = 0; i < n; ++i)
            if (in[i] == NA_INTEGER) out[i] = NA_REAL;
    } else {
        const double *in = REAL(samples) + from;
        for (R_xlen_t i = 0; i < n; ++i)
            if (R_IsNA(in[i])) out[i] = NA_REAL;
    }
}

/* Filters `series` series of `length` samples each, held one after another
   in `samples` (a matrix's columns), through the started `states`. */
static void run_series(TwoPoleState *states, int32_t series, SEXP samples, R_xlen_t length, double *result) {
    if (series == 1) {
        float *block = (float *)R_alloc(BLOCK_SAMPLES, sizeof(float));
        for (R_xlen_t at = 0; at < length; at += BLOCK_SAMPLES) {
            const R_xlen_t n = length - at < BLOCK_SAMPLES ? length - at : BLOCK_SAMPLES;
            const int nan = round_in(samples, at, n, block);
            TwoPoleAdvance(states, block, (int32_t)n, block);
            widen_out(samples, at, n, block, nan, result);
            R_CheckUserInterrupt();
        }
        return;
    }
    /* Many series advance together through the module's many-states path,
       a group of them at a time, each group through blocks of its rows: each
       block reads one contiguous run of every column of the group, and the
       module gets enough states at once to fill its lanes and enough
       samples to step them far between loads and saves. */
    const int32_t group = series < GROUP_SERIES ? series : GROUP_SERIES;
    const R_xlen_t rows = BLOCK_SAMPLES / group;
    float *block = (float *)R_alloc((size_t)(rows * group), sizeof(float));
    int nan[GROUP_SERIES];
    for (int32_t first = 0; first < series; first += group) {
        const int32_t members = series - first < group ? series - first : group;
        for (R_xlen_t at = 0; at < length; at += rows) {
            const R_xlen_t n = length - at < rows ? length - at : rows;
            for (int32_t k = 0; k < members; ++k)
                nan[k] = round_in(samples, (first + k) * length + at, n, block + k * n);
            TwoPoleAdvanceMany(states + first, members, block, (ptrdiff_t)n, (int32_t)n, block, (ptrdiff_t)n);
            for (int32_t k = 0; k < members; ++k)
                widen_out(samples, (first + k) * length + at, n, block + k * n, nan[k], result);
            R_CheckUserInterrupt();
        }
    }
}

static void check_samples(SEXP samples) {
    if (TYPEOF(samples) != REALSXP && TYPEOF(samples) != INTSXP)
        Rf_error("x must be numeric, not %s", Rf_type2char(TYPEOF(samples)));
}

static int32_t period_of(SEXP period) {
    /* Checked in R as one whole number in the signed 32-bit range; a double,
       since R's integers have no room for -2147483648. */
    const double p = Rf_asReal(period);
    if (!(p >= -2147483648.0 && p <= 2147483647.0) || p != floor(p)) Rf_error("period must be one whole number");
    return (int32_t)p;
}

static void start(TwoPoleState *state, SEXP routine, SEXP period, SEXP nan) {
    if (TwoPoleStart(state, Rf_asInteger(routine), period_of(period), Rf_asInteger(nan)) != TWOPOLE_OK)
        Rf_error("routine must be 1 or 2 and nan 0 or 1");
}

/* ---- entry points ------------------------------------------------------ */

SEXP twopole_r_filter(SEXP samples, SEXP routine, SEXP period, SEXP nan, SEXP length) {
    check_samples(samples);
    const R_xlen_t total = XLENGTH(samples);
    const double rows = Rf_asReal(length);
    if (!(rows >= 0) || (rows == 0 ? total != 0 : fmod((double)total, rows) != 0))
        Rf_error("the series' length must divide the number of samples");
    const double series = rows == 0 ? 0 : (double)total / rows;
    if (series > INT32_MAX) Rf_error("x holds %.0f series; at most %d can be filtered at once", series, INT32_MAX);

    SEXP result = PROTECT(Rf_allocVector(REALSXP, total));
    TwoPoleState first;
    start(&first, routine, period, nan);
    if (series >= 1) {
        TwoPoleState *states = (TwoPoleState *)R_alloc((size_t)series, sizeof(TwoPoleState));
        for (int32_t k = 0; k < (int32_t)series; ++k) states[k] = first;
        run_series(states, (int32_t)series, samples, (R_xlen_t)rows, REAL(result));
    }
    UNPROTECT(1);
    return result;
}

SEXP twopole_r_start(SEXP routine, SEXP period, SEXP nan) {
    TwoPoleState state;
    start(&state, routine, period, nan);
    return saved_bytes(&state);
}

SEXP twopole_r_advance(SEXP saved, SEXP samples) {
    TwoPoleState state;
    twopole_r_load(&state, saved);
    check_samples(samples);
    SEXP result = PROTECT(Rf_allocVector(VECSXP, 2));
    SEXP outputs = Rf_allocVector(REALSXP, XLENGTH(samples));
    SET_VECTOR_ELT(result, 0, outputs);
    SET_VECTOR_ELT(result, 1, Rf_allocVector(RAWSXP, TWOPOLE_SAVED_SIZE));
    run_series(&state, 1, samples, XLENGTH(samples), REAL(outputs));
    TwoPoleSave(&state, RAW(VECTOR_ELT(result, 1)));
    /* The outputs take the samples' attributes here, while nothing else
       refers to them: set in R, once the list held them, they would be
       copied whole first. */
    SHALLOW_DUPLICATE_ATTRIB(outputs, samples);
    UNPROTECT(1);
    return result;
}

SEXP twopole_r_describe(SEXP saved) {
    TwoPoleState state;
    twopole_r_load(&state, saved);
    char samples[24];
    snprintf(samples, sizeof samples, "%lld", (long long)state.samples);
    SEXP result = PROTECT(Rf_allocVector(VECSXP, 4));
    SET_VECTOR_ELT(result, 0, Rf_ScalarInteger(state.routine));
    SET_VECTOR_ELT(result, 1, Rf_ScalarReal((double)state.period));
    SET_VECTOR_ELT(result, 2, Rf_ScalarInteger(state.nanPolicy));
    SET_VECTOR_ELT(result, 3, Rf_mkString(samples));
    UNPROTECT(1);
    return result;
}

/* The SIMD path that many series take here (after TWOPOLE_SIMD), for the
   tests that run every path. */
SEXP twopole_r_lanes(void) {
    return Rf_mkString(TwoPoleLanes());
}
