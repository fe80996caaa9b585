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
 * what the next steps feed back.  The same inputs give the same bits on every
 * build; only the last bit of the platform's exp() and cos() may differ
 * between math libraries, and with it the last bits of the outputs.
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
 *           written.  May be the same array as `input`: every read of step
 *           i comes after output[i-1] is stored, so the routine then reads
 *           back the values it has already written (Highpass's terms at i-1
 *           and i-2, SuperSmoother's at i-1).  Arrays that overlap in part
 *           follow the same rule.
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
 * This header compiles as C99 and as C++.  Consumers need no macro; the
 * library's own build defines TWOPOLE_BUILDING_LIBRARY, and a program that
 * links the library statically on Windows defines TWOPOLE_STATIC.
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
#  elif defined(TWOPOLE_STATIC)
#    define TWOPOLE_API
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
