/*
 * The package's native entry points, called through .Call only.  Each one
 * works through the continuing module's C API (twopole_stream.h): the same
 * states, saved bytes and arithmetic as every other binding.
 *
 * Errors.  Every entry point takes the user's call (the R function's
 * sys.call()) as its first argument and raises its errors and warnings on
 * it, so that a script reads "Error in super_smoother(x, 0): ..." and never
 * the name of a helper.
 *
 * Memory.  Everything a call needs is allocated before its first sample is
 * filtered, as R objects or with R_alloc, and the states are plain data: an
 * interrupt (R_CheckUserInterrupt between blocks) or an error unwinds
 * through these C frames and leaves nothing behind.
 *
 * Copies.  Samples go through one block of binary32 values at a time: each
 * block is rounded once into it, filtered in place (which the module allows
 * and which gives the filter of the input), and widened once into the
 * result, which is the only vector of the call's full length.  A compact
 * sequence (1:1e8, an ALTREP object) is read a region at a time and never
 * expanded.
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

/* Series of a long matrix filtered together, at most; a short one (all its
   samples in one block) goes through the module in one call. */
#define GROUP_SERIES 32

/* Samples read a region at a time from a compact (ALTREP) vector. */
#define REGION_SAMPLES 1024

/* The NaN policies the R functions pass: the module's two, and the R
   default, which skips the leading missing samples of each series and
   propagates from its first value on. */
#define POLICY_PROPAGATE 0
#define POLICY_SKIP 1
#define POLICY_LEADING 2

/* A version-2 state whose checksum does not match (TWOPOLE_ERROR_SAVED_CHECKSUM
   in a module that writes version 2). */
#define STATUS_SAVED_CHECKSUM 7

/* ---- saved bytes in ---------------------------------------------------- */

static int32_t little32(const unsigned char *p) {
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

static int64_t little64(const unsigned char *p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return (int64_t)v;
}

/* Writes what made TwoPoleLoad refuse `b` (`status`), in words a user can
   act on: the module decides, the bytes only name the fault. */
static void refusal(int status, const unsigned char *b, R_xlen_t size, char *text, size_t room) {
    switch (status) {
    case TWOPOLE_ERROR_SAVED_SIZE:
        snprintf(text, room, "state must be %d bytes long (one saved twopole state), not %.0f", TWOPOLE_SAVED_SIZE,
                 (double)size);
        return;
    case TWOPOLE_ERROR_SAVED_TAG:
        snprintf(text, room,
                 "state is not a saved twopole state: its first 4 bytes are %02x %02x %02x %02x, "
                 "not the tag \"TPst\" (54 50 73 74)", b[0], b[1], b[2], b[3]);
        return;
    case TWOPOLE_ERROR_SAVED_VERSION:
        if (TWOPOLE_SAVED_VERSION == 1)
            snprintf(text, room, "state has saved layout version %d; this package reads version 1",
                     (int)(b[4] | b[5] << 8));
        else
            snprintf(text, room, "state has saved layout version %d; this package reads versions 1 to %d",
                     (int)(b[4] | b[5] << 8), TWOPOLE_SAVED_VERSION);
        return;
    case TWOPOLE_ERROR_ROUTINE:
        snprintf(text, room, "state names an unknown routine, %d (1 is highpass, 2 super_smoother)", (int)b[6]);
        return;
    case TWOPOLE_ERROR_NAN_POLICY:
        snprintf(text, room, "state names an unknown NaN policy, %d (0 is propagate, 1 skip)", (int)b[7]);
        return;
    case TWOPOLE_ERROR_SAVED_FIELD:
        if (little64(b + 16) < 0)
            snprintf(text, room, "state has a negative sample count, %lld", (long long)little64(b + 16));
        else if ((b[4] | b[5] << 8) == 1 && little32(b + 12) != 0)
            snprintf(text, room, "state has a reserved field that is not zero: the 4 bytes at offset 12 hold %d",
                     (int)little32(b + 12));
        else
            snprintf(text, room, "state holds a field that no state can hold (its period's coefficients, or "
                                 "kept values that disagree with its %lld samples seen)",
                     (long long)little64(b + 16));
        return;
    case STATUS_SAVED_CHECKSUM:
        snprintf(text, room, "state is damaged (checksum): its bytes do not match the CRC-32C saved with them");
        return;
    default:
        snprintf(text, room, "state cannot be loaded (the library refused it with status %d)", status);
    }
}

/* Loads `saved` into `state`; returns TWOPOLE_OK or the module's status,
   with the fault in `text`. */
static int try_load(TwoPoleState *state, SEXP saved, char *text, size_t room) {
    if (TYPEOF(saved) != RAWSXP) {
        snprintf(text, room, "state must be a twopole_state (the 64 saved bytes as a raw vector), not %s data",
                 Rf_type2char(TYPEOF(saved)));
        return -1;
    }
    const int status = TwoPoleLoad(state, RAW(saved), (size_t)XLENGTH(saved));
    if (status != TWOPOLE_OK) refusal(status, RAW(saved), XLENGTH(saved), text, room);
    return status;
}

static void load(SEXP call, TwoPoleState *state, SEXP saved) {
    char text[256];
    if (try_load(state, saved, text, sizeof text) != TWOPOLE_OK) Rf_errorcall(call, "%s", text);
}

/* ---- samples in and out ------------------------------------------------ */

/* The samples of one call: a double or integer vector, read through its
   data pointer, or a region at a time when it is a compact (ALTREP) vector
   whose data R would otherwise expand in full. */
typedef struct {
    SEXP x;
    const double *reals;
    const int *integers;
} Samples;

static Samples samples_of(SEXP x) {
    Samples s = {x, NULL, NULL};
    if (TYPEOF(x) == REALSXP) s.reals = REAL_OR_NULL(x);
    else s.integers = INTEGER_OR_NULL(x);
    return s;
}

/* Rounds samples[from, from + n) to binary32, once, into `block`; returns
   whether any is missing, and then marks each R NA in `na` (binary32 has no
   room for the payload that tells NA from NaN). */
static int round_in(const Samples *s, R_xlen_t from, R_xlen_t n, float *block, unsigned char *na) {
    int nan = 0;
    if (TYPEOF(s->x) == INTSXP) {
        int region[REGION_SAMPLES];
        for (R_xlen_t done = 0; done < n;) {
            const R_xlen_t m = n - done < REGION_SAMPLES ? n - done : REGION_SAMPLES;
            const int *in = s->integers ? s->integers + from + done : region;
            if (!s->integers) INTEGER_GET_REGION(s->x, from + done, m, region);
            for (R_xlen_t i = 0; i < m; ++i) {
                const int missing = in[i] == NA_INTEGER;
                block[done + i] = missing ? NAN : (float)in[i];
                na[done + i] = (unsigned char)missing;
                nan |= missing;
            }
            done += m;
        }
        return nan;
    }
    double region[REGION_SAMPLES];
    for (R_xlen_t done = 0; done < n;) {
        const R_xlen_t m = n - done < REGION_SAMPLES ? n - done : REGION_SAMPLES;
        const double *in = s->reals ? s->reals + from + done : region;
        if (!s->reals) REAL_GET_REGION(s->x, from + done, m, region);
        float *out = block + done;
        for (R_xlen_t i = 0; i < m; ++i) out[i] = (float)in[i];
        int some = 0;
        for (R_xlen_t i = 0; i < m; ++i) some |= out[i] != out[i];
        if (some)
            for (R_xlen_t i = 0; i < m; ++i) na[done + i] = (unsigned char)R_IsNA(in[i]);
        else
            memset(na + done, 0, (size_t)m);
        nan |= some;
        done += m;
    }
    return nan;
}

/* Whether sample i is missing (NA or NaN), read one at a time. */
static int missing_at(const Samples *s, R_xlen_t i) {
    if (TYPEOF(s->x) == INTSXP) return (s->integers ? s->integers[i] : INTEGER_ELT(s->x, i)) == NA_INTEGER;
    return ISNAN(s->reals ? s->reals[i] : REAL_ELT(s->x, i));
}

/* Widens a block's outputs into `out`.  An output that is NaN where the
   sample was R's NA is reported as NA: the same bits as the library's, of
   the class R gives a missing value.  Every other output is the library's
   exactly (Highpass's seeds stay 0 after an NA, as they are). */
static void widen_out(R_xlen_t n, const float *block, int nan, const unsigned char *na, double *out) {
    for (R_xlen_t i = 0; i < n; ++i) out[i] = (double)block[i];
    if (!nan) return;
    for (R_xlen_t i = 0; i < n; ++i)
        if (na[i] && out[i] != out[i]) out[i] = NA_REAL;
}

/* ---- series through the module ----------------------------------------- */

/* One run of series through the module: `series` series, series k read from
   samples[offset + k * stride + t] (stride 0: every state reads one series,
   a sweep) and written to result[k * length + t], for t in [from, to). */
typedef struct {
    const Samples *samples;
    R_xlen_t length;
    R_xlen_t stride;
    double *result;
    const R_xlen_t *lead;       /* under the R default, each series' leading missing samples
                                   (one for a sweep), to report its first inner one; else NULL */
    R_xlen_t first_inner;       /* that index, -1 while none */
    int32_t first_inner_series; /* and its series */
} Run;

static float *block_in;
static float *block_out;
static unsigned char *block_na;

/* Notes the first missing sample of `block` (rows from `at`) under the R
   default, where it ends the series' numbers. */
static void note_inner(Run *run, int32_t k, R_xlen_t at, R_xlen_t n, const float *block) {
    if (!run->lead || (run->first_inner >= 0 && run->first_inner <= at)) return;
    const R_xlen_t lead = run->lead[run->stride == 0 ? 0 : k];
    for (R_xlen_t i = 0; i < n; ++i) {
        if (block[i] != block[i] && at + i >= lead) {
            if (run->first_inner < 0 || at + i < run->first_inner) {
                run->first_inner = at + i;
                run->first_inner_series = k;
            }
            return;
        }
    }
}

/* Series k alone, rows [from, to). */
static void run_one(Run *run, TwoPoleState *state, int32_t k, R_xlen_t from, R_xlen_t to) {
    const R_xlen_t base = k * run->stride;
    for (R_xlen_t at = from; at < to; at += BLOCK_SAMPLES) {
        const R_xlen_t n = to - at < BLOCK_SAMPLES ? to - at : BLOCK_SAMPLES;
        const int nan = round_in(run->samples, base + at, n, block_in, block_na);
        if (nan) note_inner(run, k, at, n, block_in);
        TwoPoleAdvance(state, block_in, (int32_t)n, block_in);
        widen_out(n, block_in, nan, block_na, run->result + k * run->length + at);
        R_CheckUserInterrupt();
    }
}

/* Many series, rows [from, to) of each, through the many-states path a group
   at a time, each group through blocks of its rows: each block reads one
   contiguous run of every column of the group, and the module gets enough
   states at once to fill its lanes and enough samples to step them far
   between loads and saves.  A sweep (stride 0) rounds its one series once a
   block for every state. */
static void run_many(Run *run, TwoPoleState *states, int32_t series, R_xlen_t from, R_xlen_t to) {
    const R_xlen_t rows_total = to - from;
    if (rows_total <= 0 || series <= 0) return;
    const int sweep = run->stride == 0;
    int32_t group = series;
    if (!sweep && (double)series * (double)rows_total > BLOCK_SAMPLES) group = series < GROUP_SERIES ? series : GROUP_SERIES;
    if (sweep && group > BLOCK_SAMPLES) group = BLOCK_SAMPLES;
    R_xlen_t rows = BLOCK_SAMPLES / group;
    if (rows > rows_total) rows = rows_total;
    for (int32_t first = 0; first < series; first += group) {
        const int32_t members = series - first < group ? series - first : group;
        for (R_xlen_t at = from; at < to; at += rows) {
            const R_xlen_t n = to - at < rows ? to - at : rows;
            if (sweep) {
                const int some = round_in(run->samples, at, n, block_in, block_na);
                if (some) note_inner(run, 0, at, n, block_in);
                TwoPoleAdvanceMany(states + first, members, block_in, 0, (int32_t)n, block_out, (ptrdiff_t)n);
                for (int32_t k = 0; k < members; ++k)
                    widen_out(n, block_out + k * n, some, block_na, run->result + (first + k) * run->length + at);
            } else {
                /* Each column's mask is written whole by round_in, so one
                   flag for the block serves them all. */
                int any = 0;
                for (int32_t k = 0; k < members; ++k) {
                    const int some = round_in(run->samples, (first + k) * run->stride + at, n, block_in + k * n,
                                              block_na + k * n);
                    if (some) note_inner(run, first + k, at, n, block_in + k * n);
                    any |= some;
                }
                TwoPoleAdvanceMany(states + first, members, block_in, (ptrdiff_t)n, (int32_t)n, block_in, (ptrdiff_t)n);
                for (int32_t k = 0; k < members; ++k)
                    widen_out(n, block_in + k * n, any, block_na + k * n, run->result + (first + k) * run->length + at);
            }
            R_CheckUserInterrupt();
        }
    }
}

/* The blocks a call works through: samples in (filtered in place but for a
   sweep), the marks of R's NA among them, and a sweep's outputs. */
static void allocate_blocks(int sweep) {
    block_in = (float *)R_alloc(BLOCK_SAMPLES, sizeof(float));
    block_na = (unsigned char *)R_alloc(BLOCK_SAMPLES, 1);
    block_out = (float *)R_alloc(sweep ? BLOCK_SAMPLES : 1, sizeof(float));
}

/* ---- arguments --------------------------------------------------------- */

static void check_samples(SEXP call, SEXP samples) {
    if (TYPEOF(samples) != REALSXP && TYPEOF(samples) != INTSXP)
        Rf_errorcall(call, "x must be numeric, not %s", Rf_type2char(TYPEOF(samples)));
}

/* A period checked in R as a whole number in the signed 32-bit range; a
   double, since R's integers have no room for -2147483648. */
static int32_t period_of(SEXP call, double p) {
    if (!(p >= -2147483648.0 && p <= 2147483647.0) || p != floor(p))
        Rf_errorcall(call, "n must be one whole number from -2147483648 to 2147483647, not %.17g", p);
    return (int32_t)p;
}

static void start(SEXP call, TwoPoleState *state, int routine, double period, int policy) {
    const int library_policy = policy == POLICY_SKIP ? TWOPOLE_NAN_SKIP : TWOPOLE_NAN_PROPAGATE;
    if (TwoPoleStart(state, routine, period_of(call, period), library_policy) != TWOPOLE_OK)
        Rf_errorcall(call, "routine must be 1 or 2 and nan 0, 1 or 2");
}

/* Leading missing samples of the series at `base`: the R default skips them. */
static R_xlen_t leading_missing(const Samples *s, R_xlen_t base, R_xlen_t length) {
    R_xlen_t lead = 0;
    while (lead < length && missing_at(s, base + lead)) ++lead;
    return lead;
}

/* Puts each leading missing sample's own missing value (NA or NaN) at its
   place in the output. */
static void leading_out(const Samples *s, R_xlen_t base, R_xlen_t lead, double *out) {
    for (R_xlen_t i = 0; i < lead; ++i) {
        const int na = TYPEOF(s->x) == INTSXP ? 1 : R_IsNA(s->reals ? s->reals[base + i] : REAL_ELT(s->x, base + i));
        out[i] = na ? NA_REAL : R_NaN;
    }
}

/* NA over the outputs that still carry the start-up: the first `count`
   samples the filter takes from `from` on (under skip, missing samples are
   not taken). */
static void warm_out(const Samples *s, R_xlen_t base, R_xlen_t from, R_xlen_t length, int policy, int64_t count,
                     double *out) {
    int64_t taken = 0;
    for (R_xlen_t i = from; i < length && taken < count; ++i) {
        if (policy == POLICY_SKIP && missing_at(s, base + i)) continue;
        out[i] = NA_REAL;
        ++taken;
    }
}

static void warn_inner(SEXP call, const Run *run, int32_t series) {
    if (run->first_inner < 0 || run->first_inner >= run->length - 1) return;
    if (series > 1)
        Rf_warningcall(call,
                       "x has a missing value at row %.0f of column %d: every later output of that column is NaN. "
                       "nan = \"skip\" filters past missing values; nan = \"propagate\" keeps them without this warning",
                       (double)run->first_inner + 1, run->first_inner_series + 1);
    else
        Rf_warningcall(call,
                       "x has a missing value at index %.0f: every later output is NaN. "
                       "nan = \"skip\" filters past missing values; nan = \"propagate\" keeps them without this warning",
                       (double)run->first_inner + 1);
}

/* ---- entry points ------------------------------------------------------ */

/* The filter of every series of `samples` (`length` samples each, one after
   another: a matrix's columns), or of its one series for each of several
   periods (a sweep, one output series per period).  `tolerance` > 0 puts
   NA over each series' warm-up. */
SEXP twopole_r_filter(SEXP call, SEXP samples, SEXP routine, SEXP periods, SEXP nan, SEXP length, SEXP tolerance) {
    check_samples(call, samples);
    const Samples s = samples_of(samples);
    const R_xlen_t total = XLENGTH(samples);
    const double rows = Rf_asReal(length);
    if (!(rows >= 0) || (rows == 0 ? total != 0 : fmod((double)total, rows) != 0))
        Rf_errorcall(call, "the series' length must divide the number of samples");
    const double series_count = rows == 0 ? 0 : (double)total / rows;
    const R_xlen_t period_count = XLENGTH(periods);
    const int sweep = period_count > 1;
    if (sweep && series_count > 1)
        Rf_errorcall(call, "n holds %.0f periods and x %.0f series: a sweep over periods takes one series",
                     (double)period_count, series_count);
    const double outputs = sweep ? rows * (double)period_count : (double)total;
    if ((sweep ? (double)period_count : series_count) > INT32_MAX)
        Rf_errorcall(call, "x holds %.0f series; at most %d can be filtered at once", series_count, INT32_MAX);
    const int policy = Rf_asInteger(nan);
    const int id = Rf_asInteger(routine);
    const double tol = Rf_asReal(tolerance);

    SEXP result = PROTECT(Rf_allocVector(REALSXP, (R_xlen_t)outputs));
    const int32_t states_count = (int32_t)(sweep ? period_count : series_count);
    const R_xlen_t len = (R_xlen_t)rows;
    if (states_count >= 1 && len >= 1) {
        TwoPoleState *states = (TwoPoleState *)R_alloc((size_t)states_count, sizeof(TwoPoleState));
        int64_t *warm = (int64_t *)R_alloc((size_t)states_count, sizeof(int64_t));
        for (int32_t k = 0; k < states_count; ++k) {
            const double p = REAL(periods)[sweep ? k : 0];
            if (k == 0 || sweep) start(call, &states[k], id, p, policy);
            else states[k] = states[0];
            warm[k] = 0;
            if (tol > 0) {
                warm[k] = TwoPoleWarmup(id, period_of(call, p), tol);
                if (warm[k] < 0)
                    Rf_errorcall(call, "warmup needs a positive n (period %.0f has no warm-up that ends)", p);
            }
        }
        allocate_blocks(sweep);
        Run run = {&s, len, sweep ? 0 : len, REAL(result), NULL, -1, 0};
        double *out = REAL(result);
        R_xlen_t first = 0;
        R_xlen_t *lead = NULL;
        if (policy == POLICY_LEADING) {
            /* Each series from its first value: the columns that start later
               go alone up to the row where the last of them starts, and then
               all together. */
            lead = (R_xlen_t *)R_alloc((size_t)(sweep ? 1 : states_count), sizeof(R_xlen_t));
            run.lead = lead;
            for (int32_t k = 0; k < (sweep ? 1 : states_count); ++k) {
                lead[k] = leading_missing(&s, k * run.stride, len);
                if (lead[k] < len && lead[k] > first) first = lead[k];
            }
            for (int32_t k = 0; k < states_count; ++k) {
                const R_xlen_t own = lead[sweep ? 0 : k];
                leading_out(&s, sweep ? 0 : k * len, own < len ? own : len, out + k * len);
                if (own < first) run_one(&run, &states[k], k, own, first);
            }
        }
        if (states_count == 1) run_one(&run, &states[0], 0, first, len);
        else run_many(&run, states, states_count, first, len);
        /* A column of nothing but missing samples went through with the
           others, and Highpass's seeds made numbers of it: it stays missing. */
        if (lead && !sweep)
            for (int32_t k = 0; k < states_count; ++k)
                if (lead[k] == len) leading_out(&s, k * len, len, out + k * len);
        warn_inner(call, &run, sweep ? 1 : states_count);
        if (tol > 0)
            for (int32_t k = 0; k < states_count; ++k) {
                const R_xlen_t base = sweep ? 0 : k * len;
                const R_xlen_t from = lead ? lead[sweep ? 0 : k] : 0;
                warm_out(&s, base, from, len, policy, warm[k], out + k * len);
            }
    }
    UNPROTECT(1);
    return result;
}

SEXP twopole_r_start(SEXP call, SEXP routine, SEXP period, SEXP nan) {
    TwoPoleState state;
    start(call, &state, Rf_asInteger(routine), Rf_asReal(period), Rf_asInteger(nan));
    SEXP saved = PROTECT(Rf_allocVector(RAWSXP, TWOPOLE_SAVED_SIZE));
    TwoPoleSave(&state, RAW(saved));
    UNPROTECT(1);
    return saved;
}

/* The outputs of one series, and the state after them. */
SEXP twopole_r_advance(SEXP call, SEXP saved, SEXP samples) {
    TwoPoleState state;
    load(call, &state, saved);
    check_samples(call, samples);
    const Samples s = samples_of(samples);
    SEXP result = PROTECT(Rf_allocVector(VECSXP, 2));
    SEXP outputs = Rf_allocVector(REALSXP, XLENGTH(samples));
    SET_VECTOR_ELT(result, 0, outputs);
    SET_VECTOR_ELT(result, 1, Rf_allocVector(RAWSXP, TWOPOLE_SAVED_SIZE));
    allocate_blocks(0);
    Run run = {&s, XLENGTH(samples), 0, REAL(outputs), NULL, -1, 0};
    run_one(&run, &state, 0, 0, XLENGTH(samples));
    TwoPoleSave(&state, RAW(VECTOR_ELT(result, 1)));
    /* The outputs take the samples' attributes here, while nothing else
       refers to them: set in R, once the list held them, they would be
       copied whole first. */
    SHALLOW_DUPLICATE_ATTRIB(outputs, samples);
    UNPROTECT(1);
    return result;
}

/* Many states at once, through the module's many-states path in one call
   for a short block: `states` a list of twopole_state objects, `samples` a
   vector of one new sample for each state (`length` 1) or a matrix of
   `length` rows and one column per state.  Gives list(outputs, states),
   the outputs with the attributes of `samples`, the new states with the
   names of `states`. */
SEXP twopole_r_advance_many(SEXP call, SEXP states_list, SEXP samples, SEXP length) {
    if (TYPEOF(states_list) != VECSXP) Rf_errorcall(call, "state must be a twopole_state or a list of them");
    check_samples(call, samples);
    const R_xlen_t count = XLENGTH(states_list);
    if (count > INT32_MAX) Rf_errorcall(call, "at most %d states advance at once", INT32_MAX);
    const R_xlen_t len = (R_xlen_t)Rf_asReal(length);
    if ((double)len * (double)count != (double)XLENGTH(samples))
        Rf_errorcall(call, "x must hold %.0f samples for each of the %.0f states, not %.0f in all", (double)len,
                     (double)count, (double)XLENGTH(samples));
    TwoPoleState *states = (TwoPoleState *)R_alloc(count ? (size_t)count : 1, sizeof(TwoPoleState));
    for (R_xlen_t k = 0; k < count; ++k) {
        SEXP one = VECTOR_ELT(states_list, k);
        char text[256];
        if (!Rf_inherits(one, "twopole_state"))
            Rf_errorcall(call, "state[[%.0f]] must be a twopole_state, not %s", (double)k + 1,
                         Rf_type2char(TYPEOF(one)));
        if (try_load(&states[k], one, text, sizeof text) != TWOPOLE_OK)
            Rf_errorcall(call, "state[[%.0f]]: %s", (double)k + 1, text);
    }
    const Samples s = samples_of(samples);
    SEXP result = PROTECT(Rf_allocVector(VECSXP, 2));
    SEXP outputs = Rf_allocVector(REALSXP, XLENGTH(samples));
    SET_VECTOR_ELT(result, 0, outputs);
    SEXP after = Rf_allocVector(VECSXP, count);
    SET_VECTOR_ELT(result, 1, after);
    allocate_blocks(0);
    Run run = {&s, len, len, REAL(outputs), NULL, -1, 0};
    if (count == 1) run_one(&run, &states[0], 0, 0, len);
    else run_many(&run, states, (int32_t)count, 0, len);
    SEXP class_name = PROTECT(Rf_mkString("twopole_state"));
    for (R_xlen_t k = 0; k < count; ++k) {
        SEXP saved = Rf_allocVector(RAWSXP, TWOPOLE_SAVED_SIZE);
        SET_VECTOR_ELT(after, k, saved);
        TwoPoleSave(&states[k], RAW(saved));
        Rf_setAttrib(saved, R_ClassSymbol, class_name);
    }
    Rf_setAttrib(after, R_NamesSymbol, Rf_getAttrib(states_list, R_NamesSymbol));
    SHALLOW_DUPLICATE_ATTRIB(outputs, samples);
    UNPROTECT(2);
    return result;
}

/* What a state holds, or why the module refuses it: list(fault, version,
   routine, period, nan, samples, gain, feedback1, feedback2, previous
   output, older output, last input, input before), with `fault` NULL for a
   state that loads and every field NULL but the layout version (when the
   bytes have one) for one that does not. */
SEXP twopole_r_describe(SEXP saved) {
    TwoPoleState state;
    char text[256];
    SEXP result = PROTECT(Rf_allocVector(VECSXP, 13));
    const int status = try_load(&state, saved, text, sizeof text);
    if (TYPEOF(saved) == RAWSXP && XLENGTH(saved) >= 6)
        SET_VECTOR_ELT(result, 1, Rf_ScalarInteger(RAW(saved)[4] | RAW(saved)[5] << 8));
    if (status != TWOPOLE_OK) {
        SET_VECTOR_ELT(result, 0, Rf_mkString(text));
        UNPROTECT(1);
        return result;
    }
    char samples[24];
    snprintf(samples, sizeof samples, "%lld", (long long)state.samples);
    SET_VECTOR_ELT(result, 2, Rf_ScalarInteger(state.routine));
    SET_VECTOR_ELT(result, 3, Rf_ScalarReal((double)state.period));
    SET_VECTOR_ELT(result, 4, Rf_ScalarInteger(state.nanPolicy));
    SET_VECTOR_ELT(result, 5, Rf_mkString(samples));
    SET_VECTOR_ELT(result, 6, Rf_ScalarReal(state.gain));
    SET_VECTOR_ELT(result, 7, Rf_ScalarReal(state.feedback1));
    SET_VECTOR_ELT(result, 8, Rf_ScalarReal(state.feedback2));
    SET_VECTOR_ELT(result, 9, Rf_ScalarReal((double)state.previousOutput));
    SET_VECTOR_ELT(result, 10, Rf_ScalarReal((double)state.olderOutput));
    SET_VECTOR_ELT(result, 11, Rf_ScalarReal((double)state.lastInput));
    SET_VECTOR_ELT(result, 12, Rf_ScalarReal((double)state.inputBefore));
    UNPROTECT(1);
    return result;
}

/* Stops, on the user's call, when `saved` is not a state the module loads. */
SEXP twopole_r_check_state(SEXP call, SEXP saved) {
    TwoPoleState state;
    load(call, &state, saved);
    return R_NilValue;
}

/* The library's warm-up count (TwoPoleWarmup), -1 where it has none. */
SEXP twopole_r_warmup(SEXP routine, SEXP period, SEXP tolerance) {
    return Rf_ScalarReal((double)TwoPoleWarmup(Rf_asInteger(routine), (int32_t)Rf_asReal(period),
                                               Rf_asReal(tolerance)));
}

/* The SIMD path that many series take here (after TWOPOLE_SIMD), for the
   tests that run every path. */
SEXP twopole_r_lanes(void) {
    return Rf_mkString(TwoPoleLanes());
}
