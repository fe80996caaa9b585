// One continuing filter: starting a state, advancing it one sample at a time
// on the scalar step, and peeking.  The SIMD paths (advance_many.hpp) use
// the same seed handling and fall back to these for the samples they do not
// take in lanes.
#pragma once

#include "twopole_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace twopole::stream {

static_assert(sizeof(TwoPoleState) == TWOPOLE_STATE_SIZE, "TwoPoleState must be 64 bytes on every platform");
static_assert(offsetof(TwoPoleState, samples) == 24 && offsetof(TwoPoleState, previousOutput) == 32 &&
                  offsetof(TwoPoleState, routine) == 48 && offsetof(TwoPoleState, reserved) == 60,
              "TwoPoleState must have one layout on every platform");

inline bool isHighpass(const TwoPoleState& state) noexcept { return state.routine == TWOPOLE_HIGHPASS; }
inline bool skipsNan(const TwoPoleState& state) noexcept { return state.nanPolicy == TWOPOLE_NAN_SKIP; }

// A NaN of any sign and payload, tested on the bits so that a signalling NaN
// is neither raised nor quieted.
inline bool isNanBits(const float* sample) noexcept {
    std::uint32_t word;
    std::memcpy(&word, sample, sizeof word);
    return (word & 0x7fffffffu) > 0x7f800000u;
}

int start(TwoPoleState& state, std::int32_t routine, std::int32_t period, std::int32_t nanPolicy) noexcept;

void advance(TwoPoleState& state, const float* input, std::int32_t count, float* output) noexcept;

// Takes samples until the state holds its two seeds (or the input ends) and
// returns how many input samples that took: at most 2 under propagate, and
// any number of leading NaNs more under skip.
std::int32_t advanceThroughSeeds(TwoPoleState& state, const float* input, std::int32_t count,
                                 float* output) noexcept;

float peek(const TwoPoleState& state, float input) noexcept;

// One new sample for each of many states (the live case): each state takes
// input[k * inputStride] and writes output[k * outputStride].
void advanceEachByOne(TwoPoleState* states, std::int32_t stateCount, const float* input,
                      std::ptrdiff_t inputStride, float* output, std::ptrdiff_t outputStride) noexcept;

}  // namespace twopole::stream
