// The continuing module as the tests drive it: whole series fed in pieces,
// and the routine on the same series for comparison.
#pragma once

#include "support/bits.hpp"
#include "support/filters.hpp"
#include "twopole_stream.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace twopole_test {

inline std::int32_t routineId(Filter filter) {
    return filter == Filter::Highpass ? TWOPOLE_HIGHPASS : TWOPOLE_SUPER_SMOOTHER;
}
inline Filter filterOf(std::int32_t routine) {
    return routine == TWOPOLE_HIGHPASS ? Filter::Highpass : Filter::SuperSmoother;
}

inline TwoPoleState started(Filter filter, std::int32_t period, std::int32_t policy = TWOPOLE_NAN_PROPAGATE) {
    TwoPoleState state;
    if (TwoPoleStart(&state, routineId(filter), period, policy) != TWOPOLE_OK) std::abort();
    return state;
}

// Feeds `input` in pieces of the given lengths (the last piece takes the
// rest) and returns the concatenated outputs.
inline std::vector<float> streamed(TwoPoleState& state, const std::vector<float>& input,
                                   const std::vector<std::int32_t>& pieces) {
    std::vector<float> output(input.size());
    std::size_t at = 0;
    for (std::int32_t piece : pieces) {
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(piece), input.size() - at);
        TwoPoleAdvance(&state, input.data() + at, static_cast<std::int32_t>(n), output.data() + at);
        at += n;
    }
    TwoPoleAdvance(&state, input.data() + at, static_cast<std::int32_t>(input.size() - at), output.data() + at);
    return output;
}

// What the skip policy must give: the routine on the series without its
// NaNs, with each NaN passed through, bit for bit, at its own place.
inline std::vector<float> routineSkippingNaN(Filter filter, const std::vector<float>& input, std::int32_t period) {
    std::vector<float> present;
    for (float x : input)
        if (!isNaN(x)) present.push_back(x);
    const std::vector<float> filtered = run(filter, present, period);
    std::vector<float> expected(input.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < input.size(); ++i)
        expected[i] = isNaN(input[i]) ? input[i] : filtered[next++];
    return expected;
}

// Outputs agree when their bits do, or when both are NaNs that the
// arithmetic made: the payload of a NaN made from two NaN operands is the
// platform's choice, and a compiler may swap the operands of an addition.
// NaNs that are copied (SuperSmoother's seeds, skipped samples) are checked
// bit for bit on their own.
inline bool sameValue(float a, float b) { return bitsOf(a) == bitsOf(b) || (isNaN(a) && isNaN(b)); }

inline bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameValue(a[i], b[i])) return false;
    return true;
}

inline bool sameBits(const TwoPoleState& a, const TwoPoleState& b) {
    return bitsOf(a.gain) == bitsOf(b.gain) && bitsOf(a.feedback1) == bitsOf(b.feedback1) &&
           bitsOf(a.feedback2) == bitsOf(b.feedback2) && a.samples == b.samples &&
           sameValue(a.previousOutput, b.previousOutput) && sameValue(a.olderOutput, b.olderOutput) &&
           sameValue(a.lastInput, b.lastInput) && sameValue(a.inputBefore, b.inputBefore) &&
           a.routine == b.routine && a.period == b.period && a.nanPolicy == b.nanPolicy &&
           a.reserved == b.reserved;
}

// Where `input` holds a NaN, the skip policy's output holds the same bits.
inline bool nanCopiedWhereSkipped(const std::vector<float>& input, const std::vector<float>& output) {
    for (std::size_t i = 0; i < input.size(); ++i)
        if (isNaN(input[i]) && bitsOf(output[i]) != bitsOf(input[i])) return false;
    return true;
}

// The first index where two series differ, for failure messages.
inline std::size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (!sameValue(a[i], b[i])) return i;
    return a.size() == b.size() ? a.size() : std::min(a.size(), b.size());
}

}  // namespace twopole_test
