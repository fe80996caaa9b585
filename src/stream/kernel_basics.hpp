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

#include "twopole_stream.h"

#include <cstdint>

namespace twopole::stream {
namespace TWOPOLE_LANE_NAMESPACE {

inline bool runsHighpass(const TwoPoleState& s) noexcept { return s.routine == TWOPOLE_HIGHPASS; }
inline bool runsSkip(const TwoPoleState& s) noexcept { return s.nanPolicy == TWOPOLE_NAN_SKIP; }
inline std::int32_t smaller(std::int32_t a, std::int32_t b) noexcept { return a < b ? a : b; }

}  // namespace TWOPOLE_LANE_NAMESPACE
}  // namespace twopole::stream
