/*
 * The checks, states and filtering that twopole_filter, twopole_state and
 * twopole_advance share (see twopole_mex.h).  MEX API only.
 */
#include "twopole_mex.h"

#include <ctype.h>
#include <limits.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

/* TWOPOLE_ERROR_SAVED_CHECKSUM, the status of a version-2 state whose
   checksum does not match, by its fixed number: this file also builds
   against a header from before that status. */
#define TWOPOLE_MEX_SAVED_CHECKSUM 7

/* Samples a block holds: each block of doubles is rounded into the single
   result and filtered there while it is still in the cache. */
#define BLOCK_SAMPLES 32768

/* Series filtered together through the many-states path, at most: enough
   to fill the widest lanes. */
#define GROUP_SERIES TWOPOLE_MEX_GROUP

/* A run of samples that one call of TwoPoleAdvance takes (its count is a
   32-bit integer). */
#define RUN_SAMPLES ((mwSize)1 << 30)

void twopole_mex_fail(const char *id, const char *format, ...) {
    char message[512];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    mexErrMsgIdAndTxt(id, "%s", message);
}

/* A short description of an argument for a message: its value when it is
   one real number or a short text, else its size and class. */
static const char *shown(const mxArray *a, char *text, size_t size) {
    const mwSize n = mxGetNumberOfElements(a);
    if (mxIsNumeric(a) && !mxIsComplex(a) && !mxIsSparse(a) && n == 1) {
        const double v = mxGetScalar(a);
        if (isnan(v)) snprintf(text, size, "NaN");
        else if (isinf(v)) snprintf(text, size, v > 0 ? "Inf" : "-Inf");
        else snprintf(text, size, "%.17g", v);
        return text;
    }
    if (mxIsChar(a) && mxGetM(a) == 1 && n > 0 && n < 40) {
        char value[48];
        mxGetString(a, value, sizeof value);
        snprintf(text, size, "'%s'", value);
        return text;
    }
    const mwSize *dims = mxGetDimensions(a);
    const mwSize ndims = mxGetNumberOfDimensions(a);
    char shape[96] = "";
    for (mwSize d = 0; d < ndims && strlen(shape) < 64; ++d) {
        char part[24];
        snprintf(part, sizeof part, d ? "x%lu" : "%lu", (unsigned long)dims[d]);
        strcat(shape, part);
    }
    snprintf(text, size, "a%s %s %s%s%s array", n == 0 ? "n empty" : "", shape, mxIsSparse(a) ? "sparse " : "",
             mxIsComplex(a) ? "complex " : "", mxGetClassName(a));
    return text;
}

void twopole_mex_check_counts(int nrhs, int least, int most, int nlhs, int outputs) {
    if (nrhs < least || nrhs > most) {
        if (most == INT_MAX)
            twopole_mex_fail("twopole:nargin", "takes at least %d arguments, not %d (see help %s)", least, nrhs,
                             mexFunctionName());
        if (least == most)
            twopole_mex_fail("twopole:nargin", "takes %d arguments, not %d (see help %s)", least, nrhs,
                             mexFunctionName());
        twopole_mex_fail("twopole:nargin", "takes %d to %d arguments, not %d (see help %s)", least, most, nrhs,
                         mexFunctionName());
    }
    if (nlhs > outputs)
        twopole_mex_fail("twopole:nargout", "gives at most %d output%s, not %d", outputs, outputs == 1 ? "" : "s", nlhs);
}

/* A text argument, lower-cased, into `text`; 0 when the argument is not a
   short row of characters.  MATLAB's string scalars ("...") are turned
   into characters first; Octave's "..." is already characters. */
static int lowered_text(const mxArray *a, char *text, size_t size) {
    mxArray *converted = NULL;
    if (mxIsClass(a, "string") && mxGetNumberOfElements(a) == 1) {
        mxArray *in = (mxArray *)a;
        if (mexCallMATLAB(1, &converted, 1, &in, "char") != 0) return 0;
        a = converted;
    }
    int ok = mxIsChar(a) && mxGetM(a) == 1 && mxGetNumberOfDimensions(a) == 2 && mxGetN(a) > 0 &&
             mxGetN(a) < size && mxGetString(a, text, size) == 0;
    if (converted) mxDestroyArray(converted);
    if (!ok) return 0;
    for (char *c = text; *c; ++c) *c = (char)tolower((unsigned char)*c);
    return 1;
}

int32_t twopole_mex_routine(const mxArray *name) {
    char text[32], about[160];
    if (lowered_text(name, text, sizeof text)) {
        if (strcmp(text, "supersmoother") == 0) return TWOPOLE_SUPER_SMOOTHER;
        if (strcmp(text, "highpass") == 0) return TWOPOLE_HIGHPASS;
    }
    twopole_mex_fail("twopole:badRoutine", "routine must be 'SuperSmoother' or 'Highpass' (any letter case), not %s",
                     shown(name, about, sizeof about));
    return 0;
}

int32_t twopole_mex_period(const mxArray *period) {
    char about[160];
    if (mxIsNumeric(period) && !mxIsComplex(period) && !mxIsSparse(period) &&
        mxGetNumberOfElements(period) == 1) {
        const double p = mxGetScalar(period);
        if (p >= -2147483648.0 && p <= 2147483647.0 && p == floor(p)) return (int32_t)p;
    }
    twopole_mex_fail("twopole:badPeriod",
                     "period must be one whole number from -2147483648 to 2147483647 (a real scalar), not %s",
                     shown(period, about, sizeof about));
    return 0;
}

int32_t twopole_mex_options(int count, const mxArray *options[]) {
    char text[32], about[160];
    int32_t policy = TWOPOLE_NAN_PROPAGATE;
    if (count % 2 != 0)
        twopole_mex_fail("twopole:badOption", "options come as name-value pairs ('nan', 'skip'); the last, %s, has no value",
                         shown(options[count - 1], about, sizeof about));
    for (int i = 0; i < count; i += 2) {
        if (!lowered_text(options[i], text, sizeof text) || strcmp(text, "nan") != 0)
            twopole_mex_fail("twopole:badOption", "the one option is 'nan' ('propagate' or 'skip'), not %s",
                             shown(options[i], about, sizeof about));
        if (lowered_text(options[i + 1], text, sizeof text) && strcmp(text, "propagate") == 0) {
            policy = TWOPOLE_NAN_PROPAGATE;
        } else if (lowered_text(options[i + 1], text, sizeof text) && strcmp(text, "skip") == 0) {
            policy = TWOPOLE_NAN_SKIP;
        } else {
            twopole_mex_fail("twopole:badOption", "'nan' must be 'propagate' or 'skip', not %s",
                             shown(options[i + 1], about, sizeof about));
        }
    }
    return policy;
}

void twopole_mex_check_samples(const mxArray *x, const char *what) {
    char about[160];
    if ((mxIsDouble(x) || mxIsSingle(x)) && !mxIsComplex(x) && !mxIsSparse(x)) return;
    twopole_mex_fail("twopole:badSamples", "%s must be a real, full single or double array, not %s", what,
                     shown(x, about, sizeof about));
}

/* ---- states ------------------------------------------------------------ */

static uint32_t little32(const unsigned char *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* Refuses the bytes of one state with the fault that TwoPoleLoad found. */
static void refuse_state(int status, const unsigned char *b, mwSize index, mwSize count) {
    char where[64] = "state";
    if (count > 1) snprintf(where, sizeof where, "state %lu of %lu", (unsigned long)index + 1, (unsigned long)count);
    const unsigned version = (unsigned)(b[4] | b[5] << 8);
    if (status == TWOPOLE_ERROR_SAVED_TAG)
        twopole_mex_fail("twopole:badState",
                         "%s is not a saved twopole state: its first 4 bytes are %02x %02x %02x %02x, not the tag "
                         "\"TPst\" (54 50 73 74)", where, b[0], b[1], b[2], b[3]);
    else if (status == TWOPOLE_ERROR_SAVED_VERSION)
        twopole_mex_fail("twopole:badState", "%s has saved layout version %u; this build reads version %d%s", where,
                         version, TWOPOLE_SAVED_VERSION, TWOPOLE_SAVED_VERSION > 1 ? " and the versions before it" : "");
    else if (status == TWOPOLE_ERROR_ROUTINE)
        twopole_mex_fail("twopole:badState", "%s names an unknown routine, %u (1 is Highpass, 2 SuperSmoother)",
                         where, (unsigned)b[6]);
    else if (status == TWOPOLE_ERROR_NAN_POLICY)
        twopole_mex_fail("twopole:badState", "%s names an unknown NaN policy, %u (0 is propagate, 1 skip)", where,
                         (unsigned)b[7]);
    else if (status == TWOPOLE_MEX_SAVED_CHECKSUM)
        twopole_mex_fail("twopole:damagedState",
                         "%s is damaged (checksum): its bytes are not those it was saved with", where);
    else if (status == TWOPOLE_ERROR_SAVED_FIELD && (b[23] & 0x80))
        twopole_mex_fail("twopole:badState", "%s has a negative sample count", where);
    else if (status == TWOPOLE_ERROR_SAVED_FIELD && version == 1 && little32(b + 12) != 0)
        twopole_mex_fail("twopole:badState", "%s has a reserved field (bytes 12 to 15) that is not zero", where);
    else if (status == TWOPOLE_ERROR_SAVED_FIELD)
        twopole_mex_fail("twopole:badState", "%s holds a value that no state can hold", where);
    else
        twopole_mex_fail("twopole:badState", "%s cannot be loaded (status %d)", where, status);
}

TwoPoleState *twopole_mex_load_states(const mxArray *saved, mwSize *count) {
    char about[160];
    const mwSize rows = mxGetM(saved), cols = mxGetN(saved);
    const int vector = mxGetNumberOfElements(saved) == TWOPOLE_SAVED_SIZE && (rows == 1 || cols == 1);
    if (!mxIsUint8(saved) || mxIsComplex(saved) || mxGetNumberOfDimensions(saved) != 2 ||
        !(vector || rows == TWOPOLE_SAVED_SIZE))
        twopole_mex_fail("twopole:badState",
                         "state must be the %d saved bytes of a state (a uint8 vector from twopole_state or a file), "
                         "or a %d-by-N uint8 matrix of N states, not %s",
                         TWOPOLE_SAVED_SIZE, TWOPOLE_SAVED_SIZE, shown(saved, about, sizeof about));
    *count = vector ? 1 : cols;
    TwoPoleState *states = (TwoPoleState *)mxMalloc((*count ? *count : 1) * sizeof(TwoPoleState));
    const unsigned char *bytes = (const unsigned char *)mxGetData(saved);
    for (mwSize k = 0; k < *count; ++k) {
        const unsigned char *b = bytes + k * TWOPOLE_SAVED_SIZE;
        const int status = TwoPoleLoad(&states[k], b, TWOPOLE_SAVED_SIZE);
        if (status != TWOPOLE_OK) refuse_state(status, b, k, *count);
    }
    return states;
}

mxArray *twopole_mex_save_states(const TwoPoleState *states, mwSize count, mwSize rows, mwSize cols) {
    mxArray *saved = mxCreateNumericMatrix(rows, cols, mxUINT8_CLASS, mxREAL);
    unsigned char *bytes = (unsigned char *)mxGetData(saved);
    for (mwSize k = 0; k < count; ++k) TwoPoleSave(&states[k], bytes + k * TWOPOLE_SAVED_SIZE);
    return saved;
}

/* ---- filtering ----------------------------------------------------------- */

/* A single array of x's shape, made by the interpreter's own zeros(): Octave
   takes such an array back as it is, where it copies one made by
   mxCreateNumericArray whole into one of its own on return (a fifth of the
   time of a long call).  To MATLAB both are alike. */
static mxArray *single_like(const mxArray *x) {
    const mwSize ndims = mxGetNumberOfDimensions(x);
    const mwSize *dims = mxGetDimensions(x);
    mxArray *arguments[2];
    arguments[0] = mxCreateDoubleMatrix(1, ndims, mxREAL);
    double *size = mxGetPr(arguments[0]);
    for (mwSize d = 0; d < ndims; ++d) size[d] = (double)dims[d];
    arguments[1] = mxCreateString("single");
    mxArray *result = NULL;
    const int failed = mexCallMATLAB(1, &result, 2, arguments, "zeros");
    mxDestroyArray(arguments[0]);
    mxDestroyArray(arguments[1]);
    /* A zeros() of the user's own on the path may give anything: only an
       array of exactly this class and shape is written into. */
    int fits = !failed && result && mxIsSingle(result) && !mxIsComplex(result) && !mxIsSparse(result) &&
               mxGetNumberOfDimensions(result) == ndims;
    for (mwSize d = 0; fits && d < ndims; ++d) fits = mxGetDimensions(result)[d] == dims[d];
    if (fits) return result;
    if (result) mxDestroyArray(result);
    return mxCreateUninitNumericArray(ndims, dims, mxSINGLE_CLASS, mxREAL);
}

/* Rounds n doubles to binary32, once each. */
static void round_in(const double *in, mwSize n, float *out) {
    for (mwSize i = 0; i < n; ++i) out[i] = (float)in[i];
}

mxArray *twopole_mex_run(TwoPoleState *states, mwSize series, mwSize length, const mxArray *x,
                         const TwoPoleState *fresh) {
    mxArray *result = single_like(x);
    if (series == 0 || length == 0) return result;
    float *y = (float *)mxGetData(result);
    const int doubles = mxIsDouble(x);
    const double *xd = doubles ? (const double *)mxGetData(x) : NULL;
    const float *xs = doubles ? NULL : (const float *)mxGetData(x);

    if (series == 1) {
        if (fresh) *states = *fresh;
        /* Doubles are rounded into the result a block at a time and
           filtered there in place (the module allows it, and it gives the
           filter of the input); singles go straight from x to the result. */
        const mwSize run = doubles ? BLOCK_SAMPLES : RUN_SAMPLES;
        for (mwSize at = 0; at < length; at += run) {
            const mwSize n = length - at < run ? length - at : run;
            if (doubles) round_in(xd + at, n, y + at);
            TwoPoleAdvance(states, doubles ? y + at : xs + at, (int32_t)n, y + at);
        }
        return result;
    }
    /* Many series advance together through the many-states path, a group
       at a time, each group through blocks of its rows: each block reads
       one contiguous run of every column of the group. */
    const mwSize group = series < GROUP_SERIES ? series : GROUP_SERIES;
    const mwSize rows = BLOCK_SAMPLES / group;
    const ptrdiff_t stride = (ptrdiff_t)length;
    for (mwSize first = 0; first < series; first += group) {
        const mwSize members = series - first < group ? series - first : group;
        TwoPoleState *own = states + first;
        if (fresh) {
            own = states;
            for (mwSize k = 0; k < members; ++k) own[k] = *fresh;
        }
        for (mwSize at = 0; at < length; at += rows) {
            const mwSize n = length - at < rows ? length - at : rows;
            const mwSize offset = first * length + at;
            if (doubles)
                for (mwSize k = 0; k < members; ++k) round_in(xd + offset + k * length, n, y + offset + k * length);
            TwoPoleAdvanceMany(own, (int32_t)members, doubles ? y + offset : xs + offset, stride,
                               (int32_t)n, y + offset, stride);
        }
    }
    return result;
}
