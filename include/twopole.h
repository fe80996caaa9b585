/*
 * twopole.h -- two bit-exact, two-pole recursive filters over a price series.
 *
 *   Highpass       removes level and trend, keeps swings shorter than `period`.
 *   SuperSmoother  smooths, keeps swings longer than `period`, unit gain at DC.
 *
 * Both routines place the same pair of poles, derived from `period`:
 *
 *   decay     = exp(-4.442208259999999 / period)       (-1.414 * 3.14159)
 *   angle     = (254.51999999999998 / period)           (1.414 * 180)
 *               * 0.017453292519444445                  (3.1415926535 / 180)
 *   feedback1 = (2 * decay) * cos(angle)
 *   feedback2 = (-decay) * decay
 *
 * and differ in their feed-forward part and seeds:
 *
 *   Highpass:       gain = ((1 + feedback1) - feedback2) / 4
 *                   out[0] = out[1] = +0.0 (input not read)
 *                   out[i] = ((in[i] - in[i-1]*2) + in[i-2]) * gain
 *                            + out[i-1]*feedback1 + out[i-2]*feedback2
 *
 *   SuperSmoother:  gain = (1 - feedback1) - feedback2
 *                   out[0] = in[0], out[1] = in[1] (copied bit for bit)
 *                   out[i] = (float)(in[i] + in[i-1]) * gain / 2
 *                            + out[i-1]*feedback1 + out[i-2]*feedback2
 *
 * Numbers.  Everything is IEEE-754 binary64, one rounded operation at a time,
 * left to right exactly as written above: no fused multiply-add, no extended
 * precision, round to nearest, subnormals kept.  The one exception is
 * SuperSmoother's pair sum in[i] + in[i-1], which is a binary32 addition.
 * Every output is rounded to binary32 when stored, and the stored value is
 * what the next steps feed back.  The constants are the binary64 results of
 * the decimal products beside them (each factor rounded, then the product),
 * which the digits shown read back to exactly; they are not the binary64
 * nearest to the exact products (-4.44220826, 254.52).
 *
 * NaNs.  A NaN that the arithmetic makes (from a NaN input, from infinities
 * of both signs, from period 0) may have either sign and any payload, and
 * these may differ between builds and processors: test outputs with isnan(),
 * not by their bits.  A NaN that a routine copies, SuperSmoother's seeds,
 * keeps its bits.
 *
 * The same inputs give the same bits on every build; only the last bit of
 * exp() and cos() may differ between platforms for some periods, and with
 * it the last bits of the outputs (docs/numbers.md lists the periods).
 * On Linux these are the C library's.  The Windows DLLs carry their own,
 * linked in from the MinGW-w64 runtime (not msvcrt.dll's), the same on every
 * Windows version; they compute on the x87 unit, so their bits follow the
 * calling thread's x87 precision control.  The DLLs' results are those at
 * the 53 bits every Windows thread starts with: a host must not lower the
 * precision (to 24 bits, as some graphics setups do) while it calls them.
 * Nothing fails then, but most periods give other outputs.
 *
 * Contract (both routines, same four arguments):
 *
 *   input   read only; elements [0, count) at most.  Highpass reads none of
 *           them when count <= 2; SuperSmoother reads in[i] for each seed.
 *   period  any 32-bit value, not validated.  0 gives NaN after the seeds;
 *           a negative period places the poles outside the unit circle, so
 *           a step input grows until it overflows to infinity and then NaN.
 *   count   number of samples; 0 or negative writes nothing.
 *   output  caller-owned, at least `count` elements; exactly [0, count) is
 *           written.
 *
 * In place.  `output` may be the same array as `input`, but the result is
 * then NOT the filter of the input.  Every read of step i comes after
 * output[i-1] is stored, so the routine reads back its own outputs where the
 * inputs were (Highpass's terms at i-1 and i-2, SuperSmoother's at i-1) and
 * filters a different series.  Arrays that overlap in part follow the same
 * rule.  To filter in place, use TwoPoleAdvance (twopole_stream.h), or copy
 * the input first.
 *
 * Long periods.  As the period grows the poles approach a double pole at 1
 * (decay 1, feedback1 2, feedback2 -1).  Once the period is many times the
 * length of the series, SuperSmoother continues the straight line through
 * its two seeds, in[0] and in[1], and Highpass gives about the input minus
 * that line; from periods near 10^5 on (for prices near 100; 10^6 and
 * 2^31-1 alike), each step's correction rounds away and SuperSmoother's
 * output is exactly that line.  Use periods shorter than the series.
 *
 * There are no errors, no result, no state, no allocation and no locks:
 * each call recomputes everything from index 0, and any number of threads
 * may call at once as long as no call writes an array another call uses.
 * Non-finite inputs propagate by IEEE-754 rules.  The routines run in the
 * caller's floating-point environment, which must be the default one.
 *
 * Loading by name.  The module exports exactly "Highpass" (ordinal 1 on
 * Windows) and "SuperSmoother" (ordinal 2), undecorated, C calling
 * convention (cdecl on 32-bit x86).  TwoPoleRoutine is the type to cast a
 * looked-up address to.
 *
 * Hosts that can call only stdcall routines (classic VBA in 32-bit Office)
 * use twopole_stdcall.dll, which exports the same two names, stdcall, with
 * the same arithmetic; it has no header: such hosts declare the routines
 * themselves (see examples/TwoPole.bas).
 *
 * This header compiles as C99 and as C++.  Consumers need no macro (the
 * library's own build defines TWOPOLE_BUILDING_LIBRARY); the library is a
 * shared one only.
 */
#ifndef TWOPOLE_H
#define TWOPOLE_H

#include <stdint.h>

/* The calling convention is part of the binary contract: on 32-bit x86 the
   host's compiler may default to another one (stdcall, fastcall). */
#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#  define TWOPOLE_CALL __cdecl
#else
#  define TWOPOLE_CALL
#endif

#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(TWOPOLE_BUILDING_LIBRARY)
#    define TWOPOLE_API __declspec(dllexport)
#  else
#    define TWOPOLE_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) && defined(TWOPOLE_BUILDING_LIBRARY)
#  define TWOPOLE_API __attribute__((visibility("default")))
#else
#  define TWOPOLE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The signature both routines share, for hosts that look them up by name. */
typedef void (TWOPOLE_CALL *TwoPoleRoutine)(const float *input, int32_t period,
                                            int32_t count, float *output);

/* Two-pole highpass: every output is exactly +0.0 when the whole input lies
   on a straight line (a constant included), for every period other than 0. */
TWOPOLE_API void TWOPOLE_CALL Highpass(const float *input, int32_t period,
                                       int32_t count, float *output);

/* Two-pole lowpass with a two-sample average at its input: a constant of
   magnitude up to about 1.7e38 comes out unchanged; above that the binary32
   pair sum overflows to infinity. */
TWOPOLE_API void TWOPOLE_CALL SuperSmoother(const float *input, int32_t period,
                                            int32_t count, float *output);

#ifdef __cplusplus
}
#endif

#endif /* TWOPOLE_H */
