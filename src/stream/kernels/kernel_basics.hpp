// What every kernel of one instruction set shares, compiled in that set's own
// namespace (TWOPOLE_LANE_NAMESPACE, defined by the kernel_*.cpp that
// includes the kernel headers).
//
// Each instruction set's translation unit compiles the kernels for its own
// lane type, in a namespace of its own.  Their functions call no inline
// function that another translation unit also emits: the linker keeps one
// copy of such a function, and a copy compiled for AVX2 must never stand in
// for the code that a processor without AVX2 runs.  (The scalar path they
// call, in state.cpp, is compiled once, for the baseline.)  The test
// kernel_symbols checks every kernel object for this.
#pragma once

#if !defined(TWOPOLE_LANE_NAMESPACE)
#  error "the kernel headers are compiled by a kernel_*.cpp, for its own instruction set"
#endif

#include "arithmetic/step.hpp"
#include "twopole_stream.h"

#if defined(_MSC_VER) && (defined(_M_IX86) || defined(_M_X64))
#  include <xmmintrin.h>
#endif

// Loops over chains and over the four samples of a block, unrolled whole:
// rolled, they send every vector through the stack.
#if defined(__GNUC__) || defined(__clang__)
#  define TWOPOLE_UNROLLED _Pragma("GCC unroll 8")
#else
#  define TWOPOLE_UNROLLED
#endif

#include <cstdint>
#include <cstring>

namespace twopole::stream {
namespace TWOPOLE_LANE_NAMESPACE {

// One lane of binary64 and of binary32, as types of this set's own, so that
// the steps instantiated over them are this set's functions: over bare
// double and float they would be the same weak symbols as the scalar path's
// in state.cpp, and the linker would keep one copy for both.
struct OneDouble {
    double v;
};
struct OneFloat {
    float v;
};
inline OneDouble operator+(OneDouble a, OneDouble b) noexcept { return {a.v + b.v}; }
inline OneDouble operator-(OneDouble a, OneDouble b) noexcept { return {a.v - b.v}; }
inline OneDouble operator*(OneDouble a, OneDouble b) noexcept { return {a.v * b.v}; }
inline OneDouble operator/(OneDouble a, OneDouble b) noexcept { return {a.v / b.v}; }
inline OneFloat operator+(OneFloat a, OneFloat b) noexcept { return {a.v + b.v}; }
inline OneDouble widen(OneFloat f) noexcept { return {static_cast<double>(f.v)}; }
inline OneFloat narrow(OneDouble d) noexcept { return {static_cast<float>(d.v)}; }

// Asks for the cache line that holds `p`, to be read or written soon; never
// faults.  (WebAssembly has no such instruction: there it does nothing.)
inline constexpr int CacheLineFloats = 16;
inline void prefetchLine(const float* p) noexcept {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#elif defined(_M_IX86) || defined(_M_X64)
    _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
#else
    (void)p;
#endif
}

// The Width neighbouring states of vector j from `first`, as the lane types'
// gathers and scatters take them.
template <int Width>
inline void statesOfVector(TwoPoleState* first, std::int32_t j, TwoPoleState* (&s)[Width]) noexcept {
    for (int l = 0; l < Width; ++l) s[l] = first + j * Width + l;
}

inline bool runsHighpass(const TwoPoleState& s) noexcept { return s.routine == TWOPOLE_HIGHPASS; }
inline bool runsSkip(const TwoPoleState& s) noexcept { return s.nanPolicy == TWOPOLE_NAN_SKIP; }
// A binary32 NaN of any sign and payload, by its bits: a signalling NaN is
// neither raised nor quieted.
inline bool isNanWord(std::uint32_t word) noexcept { return (word & 0x7fffffffu) > 0x7f800000u; }
inline std::int32_t smaller(std::int32_t a, std::int32_t b) noexcept { return a < b ? a : b; }

// How many vectors of Width states each group takes when n states go in
// groups of at most `chains` vectors: as even as the groups can be.  A last
// group of one or two vectors would wait on the recursion's latency alone,
// and cost nearly as much as a full one.
inline std::int32_t balancedChains(std::int32_t n, int width, int chains) noexcept {
    const std::int32_t vectors = (n + width - 1) / width;
    if (vectors <= chains) return chains;
    const std::int32_t groups = (vectors + chains - 1) / chains;
    return (vectors + groups - 1) / groups;
}

// `s * gain / 2` is `s * (gain / 2)` bit for bit whenever `s * gain` can
// neither overflow nor become subnormal.  A pair sum is 0, NaN, infinite or
// between 2^-149 and 2^129 in magnitude, so that holds for every gain of 0,
// NaN or infinity, or between 2^-800 and 2^800 in magnitude: every gain a
// 32-bit period gives (0, NaN, or about 1e-18 to 1e4) and most a loaded
// state may carry.  Outside that range the lanes keep the two operations.
inline bool gainMergesWithHalf(double gain) noexcept {
    const double magnitude = gain < 0 ? -gain : gain;
    if (gain == 0 || !(magnitude <= 1.7976931348623157e308)) return true;  // zero, infinite, NaN
    return magnitude >= 0x1p-800 && magnitude <= 0x1p800;
}

// Whether two states have the same coefficients, compared as bits (memcmp,
// not std::bit_cast, which an unoptimised build emits as a function shared
// with other objects).
inline bool sameCoefficients(const TwoPoleState& a, const TwoPoleState& b) noexcept {
    return std::memcmp(&a.gain, &b.gain, 3 * sizeof(double)) == 0;
}

}  // namespace TWOPOLE_LANE_NAMESPACE
}  // namespace twopole::stream

namespace twopole {
template <>
inline stream::TWOPOLE_LANE_NAMESPACE::OneDouble splat<stream::TWOPOLE_LANE_NAMESPACE::OneDouble>(
    double value) noexcept {
    return {value};
}
}  // namespace twopole
