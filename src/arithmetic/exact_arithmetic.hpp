// Refuses to compile the library under arithmetic that would change its bits.
//
// Every result of this library is defined by one IEEE-754 binary64 operation
// at a time, rounded to nearest, in source order.  The build sets the flags
// that guarantee this on the library target itself; these checks catch the
// settings a compiler does announce, so that a flag slipping in from a
// consumer's build fails loudly here instead of quietly changing results.
// (Fused multiply-add contraction announces itself through no macro; the
// build turns it off explicitly, and the test suite's rounding fixtures catch
// a build where it is on.)
#pragma once

#if !defined(TWOPOLE_NEGATIVE_CONTROL_BUILD)

#if defined(__FAST_MATH__)
#error "twopole must not be compiled with -ffast-math: it reorders and fuses the filter arithmetic"
#endif

#if defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "twopole must not be compiled with -ffinite-math-only: NaN and infinity must propagate"
#endif

#if defined(_M_FP_FAST)
#error "twopole must not be compiled with /fp:fast: use /fp:precise"
#endif

// x87 keeps intermediates in 80-bit registers, so a binary64 operation is no
// longer rounded to binary64; SSE2 scalar arithmetic rounds every operation.
#if (defined(__i386__) || defined(__x86_64__)) && !defined(__SSE2_MATH__)
#error "twopole must be compiled with SSE2 floating point (-msse2 -mfpmath=sse), not x87"
#endif

#if defined(_MSC_VER) && defined(_M_IX86) && (!defined(_M_IX86_FP) || _M_IX86_FP < 2)
#error "twopole must be compiled with /arch:SSE2 or higher, not x87"
#endif

// (16 means _Float16 is evaluated as itself, and changes nothing for binary32 and binary64.)
#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0 && __FLT_EVAL_METHOD__ != 16 && __FLT_EVAL_METHOD__ != -1
#error "twopole needs every floating-point operation evaluated in its own type (FLT_EVAL_METHOD 0)"
#endif

#endif
