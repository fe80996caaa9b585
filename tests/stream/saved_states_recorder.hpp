// The cross-platform saved-states fixture: what a state saves after the same
// 50 samples, and what it gives on the next 10, for both routines and both
// NaN policies at a few periods.  tools/saved-states-fixture records it (on
// x86-64 Linux) into tests/data/saved_states.inc; saved_states_test.cpp
// records it again on each platform and loads the committed bytes there.
//
// Only the module's exported functions are used, so the recording is the
// same code wherever it runs.  Every input is an exact binary32 value.
#pragma once

#include "twopole_stream.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace twopole_test {

struct SavedStateCase {
    std::int32_t routine, policy, period;
};

struct SavedStateRecord {
    SavedStateCase what;
    std::array<unsigned char, TWOPOLE_SAVED_SIZE> bytes;  // after SavedAfter samples
    std::array<std::uint32_t, 10> nextOutputs;            // the binary32 bits of the next outputs
};

// 20 and 48 are ordinary; 2599 is a period where glibc's exp() is not
// correctly rounded and other math libraries differ; 256 is the one period
// in +-10,000 where glibc's own exp() differs between processors with and
// without FMA.  A state carries its coefficients, so each resumes alike.
inline constexpr std::int32_t SavedStatePeriods[] = {20, 48, 256, 2599};
inline constexpr std::int32_t SavedAfter = 50;

// Prices in steps of 1/8 (exact), with missing values under the skip policy.
inline float savedStateInput(std::int32_t i, std::int32_t policy) noexcept {
    if (policy == TWOPOLE_NAN_SKIP && (i == 3 || i == 17 || i == 18 || i == 44 || i == SavedAfter + 4))
        return std::numeric_limits<float>::quiet_NaN();
    return 100.0f + 0.125f * static_cast<float>((i * 37) % 41) - 0.5f * static_cast<float>(i % 3);
}

inline SavedStateRecord recordSavedState(const SavedStateCase& what) noexcept {
    SavedStateRecord record{what, {}, {}};
    float input[SavedAfter + 10], output[SavedAfter + 10];
    for (std::int32_t i = 0; i < SavedAfter + 10; ++i) input[i] = savedStateInput(i, what.policy);
    TwoPoleState state;
    TwoPoleStart(&state, what.routine, what.period, what.policy);
    TwoPoleAdvance(&state, input, SavedAfter, output);
    TwoPoleSave(&state, record.bytes.data());
    TwoPoleAdvance(&state, input + SavedAfter, 10, output + SavedAfter);
    for (int i = 0; i < 10; ++i) std::memcpy(&record.nextOutputs[i], &output[SavedAfter + i], 4);
    return record;
}

}  // namespace twopole_test
