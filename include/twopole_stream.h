/*
 * twopole_stream.h -- the twopole filters as states that continue: one
 * series fed in pieces, a live feed one bar at a time, and many series (or
 * many periods of one series) advanced at once.
 *
 * A TwoPoleState holds one filter part-way through a series.  Feeding a
 * series to it in pieces, split anywhere (pieces of 0, 1 or many samples),
 * gives bit for bit the outputs that one call of Highpass or SuperSmoother
 * (twopole.h) gives on the whole series with separate arrays, seeds
 * included: the same coefficients, the same gain and the same binary64
 * operations in the same order, from the same source.
 *
 * NaNs.  "Bit for bit" holds for every value that is not a NaN.  A NaN that
 * the arithmetic makes (from a NaN input under propagate, from infinities of
 * both signs) may have either sign and any payload, on any path: two entry
 * points, or two SIMD paths, of one build may give it different bits.  Test
 * outputs with isnan().  A NaN that is copied keeps its bits on every path:
 * SuperSmoother's seeds, and each sample that TWOPOLE_NAN_SKIP skips.
 *
 *   TwoPoleState s;
 *   TwoPoleStart(&s, TWOPOLE_SUPER_SMOOTHER, 20, TWOPOLE_NAN_PROPAGATE);
 *   TwoPoleAdvance(&s, history, 500, smoothed);      first 500 bars
 *   TwoPoleAdvance(&s, &bar, 1, &smoothedBar);        then one at a time
 *   forming = TwoPolePeek(&s, lastTrade);             a bar still forming
 *
 * States.  TwoPoleState is plain data of TWOPOLE_STATE_SIZE (64) bytes on
 * every platform, owned by the caller: put it on the stack, in an array, in
 * shared memory.  Copying its bytes copies the filter.  Its fields are
 * readable; change them only through these functions.  The module allocates
 * nothing, keeps no handles and writes no global data, except the choice of
 * SIMD path for TwoPoleAdvanceMany and TwoPoleAdvanceColumns, made once on
 * first use (thread-safe).
 *
 * Missing values (nanPolicy):
 *   TWOPOLE_NAN_PROPAGATE  a NaN input enters the arithmetic as in the
 *                          routines: one NaN makes every later output NaN.
 *   TWOPOLE_NAN_SKIP       a NaN input gives that same NaN (bit for bit) as
 *                          its output and leaves the state untouched.  Every
 *                          other output is exactly what the routine gives on
 *                          the series with the NaN samples removed: leading
 *                          NaNs are skipped, the seeds are the first two
 *                          samples that are not NaN.  Infinities are values,
 *                          not missing.
 *
 * Arrays.  In TwoPoleAdvance, `output` is either exactly `input` (each
 * sample is read before its output is written, so filtering in place gives
 * the filter of the input) or does not overlap it at all.  This differs from
 * the routines in twopole.h, whose in-place result is not the filter of the
 * input.  In TwoPoleAdvanceMany, each state's output row is exactly its own
 * input row or overlaps no input row of any state.  A count or stateCount of
 * 0 or less does nothing.  Like the routines, the advancing functions
 * validate nothing: pointers and counts are the caller's to get right.
 *
 * Saved bytes.  TwoPoleSave writes TWOPOLE_SAVED_SIZE (64) bytes in a fixed
 * little-endian layout, the same on every platform; TwoPoleLoad reads them
 * back.  The coefficients travel in the bytes, so a state saved on Linux and
 * resumed in the 32-bit Windows DLL (or in WebAssembly) gives the same bits,
 * whatever those platforms' exp() and cos() give.
 *
 *   offset size  field
 *      0    4    tag "TPst" (0x54 0x50 0x73 0x74)
 *      4    2    layout version, 2 (TWOPOLE_SAVED_VERSION)
 *      6    1    routine (1 Highpass, 2 SuperSmoother)
 *      7    1    nanPolicy (0 propagate, 1 skip)
 *      8    4    period, int32
 *     12    4    checksum, uint32: the CRC-32C (Castagnoli, reflected, as
 *                 in iSCSI) of bytes 0 to 11 and then 16 to 63
 *     16    8    samples taken, int64, 0 to TWOPOLE_SAMPLES_MAX (NaNs
 *                 skipped not counted; the count stops at its maximum)
 *     24    8    gain, binary64
 *     32    8    feedback1, binary64
 *     40    8    feedback2, binary64
 *     48    4    previous output, binary32 (output[n-1])
 *     52    4    older output, binary32 (output[n-2])
 *     56    4    last input, binary32 (input[n-1])
 *     60    4    input before it, binary32 (input[n-2])
 *
 * Version 1, which modules before the checksum wrote, is the same layout
 * with version 1 and zero at offset 12.  TwoPoleLoad still reads it (with
 * no checksum to check), and TwoPoleSave writes such a state back as
 * version 2.  A damaged version-2 state (a bit flipped anywhere after the
 * version) is refused with TWOPOLE_ERROR_SAVED_CHECKSUM; in both versions,
 * fields that no state holds are refused too (see TwoPoleLoad).
 *
 * Loading by name.  The module (libtwopole_stream.so.1, twopole_stream.dll)
 * exports exactly the ten functions below, undecorated, C calling
 * convention (cdecl on 32-bit x86).  Hosts that do not use this header
 * allocate TwoPoleStateSize() bytes per state.  On 32-bit x86, where a float
 * result comes back in an x87 register, TwoPolePeek returns a signalling
 * NaN quieted; every array output keeps its bits.
 *
 * This header compiles as C99 and as C++.
 */
#ifndef TWOPOLE_STREAM_H
#define TWOPOLE_STREAM_H

#include <stddef.h>
#include <stdint.h>

#ifndef TWOPOLE_CALL
#  if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#    define TWOPOLE_CALL __cdecl
#  else
#    define TWOPOLE_CALL
#  endif
#endif

#if defined(TWOPOLE_STREAM_API)
   /* Defined empty by a module that compiles these functions into itself and
      keeps them inside, such as the SQLite extension. */
#elif defined(_WIN32) || defined(__CYGWIN__)
#  if defined(TWOPOLE_STREAM_BUILDING_LIBRARY)
#    define TWOPOLE_STREAM_API __declspec(dllexport)
#  else
#    define TWOPOLE_STREAM_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) && defined(TWOPOLE_STREAM_BUILDING_LIBRARY)
#  define TWOPOLE_STREAM_API __attribute__((visibility("default")))
#else
#  define TWOPOLE_STREAM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Which filter a state runs: the routines' ordinals in twopole.dll. */
enum TwoPoleRoutineId {
    TWOPOLE_HIGHPASS = 1,
    TWOPOLE_SUPER_SMOOTHER = 2
};

/* What a NaN input does (see "Missing values" above). */
enum TwoPoleNanPolicy {
    TWOPOLE_NAN_PROPAGATE = 0,
    TWOPOLE_NAN_SKIP = 1
};

/* Results of TwoPoleStart and TwoPoleLoad.  On any error the target state
   keeps its bytes. */
enum TwoPoleStatus {
    TWOPOLE_OK = 0,
    TWOPOLE_ERROR_ROUTINE = 1,       /* routine is neither 1 nor 2 */
    TWOPOLE_ERROR_NAN_POLICY = 2,    /* nanPolicy is neither 0 nor 1 */
    TWOPOLE_ERROR_SAVED_SIZE = 3,    /* size is not TWOPOLE_SAVED_SIZE */
    TWOPOLE_ERROR_SAVED_TAG = 4,     /* not a saved twopole state */
    TWOPOLE_ERROR_SAVED_VERSION = 5, /* a layout version this module does not read
                                        (it reads 1 and 2) */
    TWOPOLE_ERROR_SAVED_FIELD = 6,   /* fields no state holds: a sample count
                                        below 0, version 1's zero field not
                                        zero, coefficients or a history that
                                        do not hold together */
    TWOPOLE_ERROR_SAVED_CHECKSUM = 7 /* a version-2 state whose checksum does
                                        not match its bytes: damaged */
};

#define TWOPOLE_STATE_SIZE 64
#define TWOPOLE_SAVED_SIZE 64
#define TWOPOLE_SAVED_VERSION 2

/* Where a state's sample count stops: advancing a state whose count is there
   leaves it there, so no count overflows, and every state that TwoPoleLoad
   accepts still saves, after any advance, to bytes that it accepts again.
   Only "none", "one" and "two or more" matter to the arithmetic. */
#define TWOPOLE_SAMPLES_MAX INT64_MAX

/* One filter part-way through a series.  The layout is the same on every
   platform (every field at its natural alignment, 64 bytes in all). */
typedef struct TwoPoleState {
    double gain;            /* the routine's gain */
    double feedback1;       /* the poles' coefficients, as the routine computes them */
    double feedback2;
    int64_t samples;        /* samples taken so far (skipped NaNs not counted),
                               at most TWOPOLE_SAMPLES_MAX */
    float previousOutput;   /* output[n-1] */
    float olderOutput;      /* output[n-2] */
    float lastInput;        /* input[n-1] */
    float inputBefore;      /* input[n-2] */
    int32_t routine;        /* enum TwoPoleRoutineId */
    int32_t period;
    int32_t nanPolicy;      /* enum TwoPoleNanPolicy */
    uint32_t reserved;      /* zero */
} TwoPoleState;

/* The layout is part of the binary contract (twopole.cdef declares it for
   FFIs): a compiler that laid it out otherwise fails here, with an array of
   negative size (the form of a static assertion that C99 and C++ share).
   The alignment is that of its 8-byte fields: 8, but 4 on 32-bit x86
   outside Windows, whose System V ABI aligns them to 4. */
struct TwoPoleStateAlignment {
    char first;
    TwoPoleState state;
};
#if defined(__i386__) && !defined(_WIN32)
#  define TWOPOLE_STATE_ALIGNMENT 4
#else
#  define TWOPOLE_STATE_ALIGNMENT 8
#endif
typedef char TwoPoleStateMustBe64Bytes[sizeof(TwoPoleState) == TWOPOLE_STATE_SIZE ? 1 : -1];
typedef char TwoPoleStateMustHaveItsAlignment[
    offsetof(struct TwoPoleStateAlignment, state) == TWOPOLE_STATE_ALIGNMENT ? 1 : -1];

/* Makes `state` a fresh filter for one series: `routine` 1 (Highpass) or 2
   (SuperSmoother), any 32-bit `period` (0 and negative ones give what the
   routines give), `nanPolicy` 0 (propagate) or 1 (skip).  Computes the
   coefficients and the gain exactly as the routine does.  Returns
   TWOPOLE_OK, or TWOPOLE_ERROR_ROUTINE / TWOPOLE_ERROR_NAN_POLICY with
   `state` untouched. */
TWOPOLE_STREAM_API int TWOPOLE_CALL TwoPoleStart(TwoPoleState *state, int32_t routine, int32_t period,
                                                 int32_t nanPolicy);

/* Takes `count` more samples and writes their `count` outputs. */
TWOPOLE_STREAM_API void TWOPOLE_CALL TwoPoleAdvance(TwoPoleState *state, const float *input, int32_t count,
                                                    float *output);

/* The output that one more sample `input` would give; `state` is unchanged.
   For a bar that is still forming. */
TWOPOLE_STREAM_API float TWOPOLE_CALL TwoPolePeek(const TwoPoleState *state, float input);

/* Advances each of `stateCount` states by `count` samples: state k reads
   input + k*inputStride and writes output + k*outputStride (strides in
   elements).  inputStride 0 feeds every state the same series: a sweep over
   periods.  count 1 is the live case, one new sample for each state.  The
   states may mix routines, periods and policies.  The results are bit for bit
   those of TwoPoleAdvance on each state alone (NaNs made by the arithmetic
   aside, see "NaNs" above); several states advance at once in SIMD lanes
   (SSE2 on x86, AVX2 or AVX-512 where the processor and its operating
   system have them, NEON on aarch64, WebAssembly's 128-bit SIMD in the
   WebAssembly module).  The environment variable TWOPOLE_SIMD ("portable",
   "sse2", "avx2", "avx512" on x86; "portable" or "neon" on aarch64) picks a
   narrower path than the widest, for comparing them or for a processor that
   lowers its clock under AVX-512 (in any case, spaces around it ignored); a
   name this build or processor lacks leaves the widest.  Every path gives the same bits; TwoPoleLanes names the
   one in use. */
TWOPOLE_STREAM_API void TWOPOLE_CALL TwoPoleAdvanceMany(TwoPoleState *states, int32_t stateCount,
                                                        const float *input, ptrdiff_t inputStride,
                                                        int32_t count, float *output,
                                                        ptrdiff_t outputStride);

/* Advances each of `stateCount` states by `count` samples held time-major,
   one row per sample: row t holds one sample of every state, so state k reads
   input[t*inputRowStride + k] and writes output[t*outputRowStride + k]
   (strides in elements).  This is the layout of a price panel with one
   column per symbol.  count 1 is the live case.  The states may mix
   routines, periods and policies; the results are bit for bit those of
   TwoPoleAdvance on each state alone (NaNs made by the arithmetic aside, see
   "NaNs" above).  In place (output == input with equal
   strides) gives the filter of the input; any other overlap of an output row
   with an input row is not allowed.  A wide panel (256 states or more, each
   row theirs whole) is read row by row, in memory order, with the states'
   history in a table of up to 40 KB on the stack (16 KB in the WebAssembly
   module): with the frames around it, the call takes up to 48 KB of stack
   below its caller's, the most of any call here (the others take up to
   16 KB, and TwoPoleAdvanceMany up to 24 KB on the avx512 path).

     TwoPoleAdvanceMany (rows)           TwoPoleAdvanceColumns (columns)
     state 0: s0 s1 s2 s3 ...            t=0: state0 state1 state2 ...
     state 1: s0 s1 s2 s3 ...            t=1: state0 state1 state2 ...
     state 2: s0 s1 s2 s3 ...            t=2: state0 state1 state2 ...
       one row per state,                  one row per sample,
       inputStride apart                   inputRowStride apart        */
TWOPOLE_STREAM_API void TWOPOLE_CALL TwoPoleAdvanceColumns(TwoPoleState *states, int32_t stateCount,
                                                           const float *input, ptrdiff_t inputRowStride,
                                                           int32_t count, float *output,
                                                           ptrdiff_t outputRowStride);

/* Writes the state's TWOPOLE_SAVED_SIZE bytes in the layout above, layout
   version 2 with its checksum. */
TWOPOLE_STREAM_API void TWOPOLE_CALL TwoPoleSave(const TwoPoleState *state, unsigned char *bytes);

/* Reads `size` saved bytes, of layout version 2 or 1, into `state`.
   Returns TWOPOLE_OK, or an error with `state` untouched: a wrong size, tag
   or version; for version 2, a checksum that does not match (checked before
   any field); an unknown routine or policy; fields that no state holds.
   Those are a sample count below 0, version 1's zero field not zero, and
   what every state keeps to on every platform:
     - the gain and both feedbacks are finite, but at period 0, where
       feedback1 and the gain are NaN;
     - feedback2 has its sign bit set (it is -decay * decay);
     - the gain is, bit for bit, the routine's gain of the two feedbacks;
     - with 0 samples, the four kept values are +0.0; with 1 sample, the
       older output and the input before are +0.0, and the previous output
       is +0.0 for Highpass and the last input for SuperSmoother (any NaN
       for a NaN).
   Any sample count from 0 to TWOPOLE_SAMPLES_MAX is accepted; past those
   checks the coefficients and the history are taken as they are, bit for
   bit. */
TWOPOLE_STREAM_API int TWOPOLE_CALL TwoPoleLoad(TwoPoleState *state, const unsigned char *bytes, size_t size);

/* sizeof(TwoPoleState), 64 everywhere: for hosts that load the module by
   name and allocate states without this header. */
TWOPOLE_STREAM_API int32_t TWOPOLE_CALL TwoPoleStateSize(void);

/* The SIMD path that TwoPoleAdvanceMany and TwoPoleAdvanceColumns take, as a
   call made now would take it (after TWOPOLE_SIMD): "portable", "sse2",
   "avx2", "avx512", "neon" or "simd128".  A static string, never null. */
TWOPOLE_STREAM_API const char *TWOPOLE_CALL TwoPoleLanes(void);

/* How many leading outputs of `routine` (1 or 2: both share their poles) at
   `period` may still carry more than `tolerance` of the start-up transient:
   drop that many, and each output left differs from that of a run started
   earlier by at most `tolerance` times the difference at the start (the
   outputs' own binary32 rounding aside).  At least 2, the seeds; 42 for
   period 20 at tolerance 1e-3, and 242 for period 100.  Returns -1 when
   `routine` is neither 1 nor 2, `period` is 0 or negative (period 0 gives
   NaN, and a negative period's start-up never dies away), or `tolerance` is
   not strictly between 0 and 1.  Pure: no state, any thread. */
TWOPOLE_STREAM_API int64_t TWOPOLE_CALL TwoPoleWarmup(int32_t routine, int32_t period, double tolerance);

/* The signatures, for hosts that look the functions up by name. */
typedef int (TWOPOLE_CALL *TwoPoleStartFunction)(TwoPoleState *, int32_t, int32_t, int32_t);
typedef void (TWOPOLE_CALL *TwoPoleAdvanceFunction)(TwoPoleState *, const float *, int32_t, float *);
typedef float (TWOPOLE_CALL *TwoPolePeekFunction)(const TwoPoleState *, float);
typedef void (TWOPOLE_CALL *TwoPoleAdvanceManyFunction)(TwoPoleState *, int32_t, const float *, ptrdiff_t,
                                                        int32_t, float *, ptrdiff_t);
typedef void (TWOPOLE_CALL *TwoPoleSaveFunction)(const TwoPoleState *, unsigned char *);
typedef int (TWOPOLE_CALL *TwoPoleLoadFunction)(TwoPoleState *, const unsigned char *, size_t);
typedef int32_t (TWOPOLE_CALL *TwoPoleStateSizeFunction)(void);
typedef void (TWOPOLE_CALL *TwoPoleAdvanceColumnsFunction)(TwoPoleState *, int32_t, const float *, ptrdiff_t,
                                                           int32_t, float *, ptrdiff_t);
typedef const char *(TWOPOLE_CALL *TwoPoleLanesFunction)(void);
typedef int64_t (TWOPOLE_CALL *TwoPoleWarmupFunction)(int32_t, int32_t, double);

#ifdef __cplusplus
}
#endif

#endif /* TWOPOLE_STREAM_H */
