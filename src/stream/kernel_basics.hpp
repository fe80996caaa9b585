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

#include <cstdint>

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

inline bool runsHighpass(const TwoPoleState& s) noexcept { return s.routine == TWOPOLE_HIGHPASS; }
inline bool runsSkip(const TwoPoleState& s) noexcept { return s.nanPolicy == TWOPOLE_NAN_SKIP; }
inline std::int32_t smaller(std::int32_t a, std::int32_t b) noexcept { return a < b ? a : b; }

}  // namespace TWOPOLE_LANE_NAMESPACE
}  // namespace twopole::stream

namespace twopole {
template <>
inline stream::TWOPOLE_LANE_NAMESPACE::OneDouble splat<stream::TWOPOLE_LANE_NAMESPACE::OneDouble>(
    double value) noexcept {
    return {value};
}
}  // namespace twopole
