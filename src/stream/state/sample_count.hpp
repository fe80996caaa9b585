// A state's count of samples taken, which stops at TWOPOLE_SAMPLES_MAX
// instead of overflowing.  The arithmetic only asks whether the count is 0,
// 1, or 2 and more, so a count that stops changes no output, and a state
// whose count has stopped still saves to bytes that TwoPoleLoad accepts.
//
// Static, so that every translation unit has its own copy: the SIMD kernels
// (compiled for their own instruction sets) must share no function with the
// baseline code.
#pragma once

#include "twopole_stream.h"

#include <cstdint>

namespace twopole::stream {

// `taken` is 0 or more.
static inline std::int64_t samplesAfter(std::int64_t samples, std::int64_t taken) noexcept {
    return samples > TWOPOLE_SAMPLES_MAX - taken ? TWOPOLE_SAMPLES_MAX : samples + taken;
}

}  // namespace twopole::stream
