// The one definition of a filter step, shared by the routines, the
// continuing states and every SIMD path.
//
// Each function is written over a "lane" type: plain double for one series,
// or a vector of doubles (src/stream/isa/*/lanes.hpp) that advances several
// independent series at once.  Every lane performs exactly the same IEEE-754
// operations, in the same order and grouping, as the scalar step: one rounded
// binary64 operation per line, no fusing, no reassociation.  A lane type
// provides +, -, *, / and the free functions splat<Lane>(double),
// widen(FloatLane) -> Lane and narrow(Lane) -> FloatLane (exact widening
// from binary32, round-to-nearest narrowing to binary32).
#pragma once

#include "arithmetic/exact_arithmetic.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace twopole {

template <class Lane>
Lane splat(double value) noexcept;

template <>
inline double splat<double>(double value) noexcept { return value; }

inline double widen(float value) noexcept { return static_cast<double>(value); }
inline float narrow(double value) noexcept { return static_cast<float>(value); }

// Copies one sample as a 32-bit word, never through a floating-point register
// that could quiet a signalling NaN or touch its payload: SuperSmoother's
// seeds, and the skipped samples of a continuing filter, are copied this way.
inline float copySampleBits(const float* from, float* to) noexcept {
    std::uint32_t word;
    std::memcpy(&word, from, sizeof word);
    std::memcpy(to, &word, sizeof word);
    return std::bit_cast<float>(word);
}

// Highpass's input term: the second difference of the inputs at i, i - 1 and
// i - 2 (widened exactly), formed in binary64 so that exactly collinear
// inputs give exactly zero and large inputs cannot overflow it, then scaled.
// The difference does not involve the gain, so lanes fed the same inputs
// (a period sweep) can share it.
template <class Lane>
inline Lane highpassSecondDifference(Lane current, Lane last, Lane before) noexcept {
    Lane t = current - last * splat<Lane>(2.0);
    return t + before;
}

template <class Lane>
inline Lane highpassScaled(Lane secondDifference, Lane gain) noexcept {
    return secondDifference * gain;
}

template <class Lane>
inline Lane highpassInputTerm(Lane current, Lane last, Lane before, Lane gain) noexcept {
    return highpassScaled(highpassSecondDifference(current, last, before), gain);
}

// SuperSmoother's input term: the pair sum is a binary32 addition (two
// inputs above about 1.7e38 overflow it to infinity, and that is part of the
// result); only the sum is widened, then scaled.  As with Highpass, the
// widened sum does not involve the gain.
template <class FloatLane>
inline auto superSmootherPairSum(FloatLane current, FloatLane last) noexcept {
    return widen(current + last);
}

template <class Lane>
inline Lane superSmootherScaled(Lane pairSum, Lane gain) noexcept {
    Lane t = pairSum * gain;
    return t / splat<Lane>(2.0);
}

template <class FloatLane, class Lane>
inline Lane superSmootherInputTerm(FloatLane current, FloatLane last, Lane gain) noexcept {
    return superSmootherScaled(superSmootherPairSum(current, last), gain);
}

// The step that both recursions end with: the input term, then the output
// before this one through feedback1, then the one before that through
// feedback2, and the sum rounded to binary32 as it is stored.  `previous`
// and `older` are the stored binary32 outputs at i - 1 and i - 2, widened.
template <class Lane>
inline auto feedThroughPoles(Lane inputTerm, Lane previous, Lane older, Lane feedback1,
                             Lane feedback2) noexcept {
    Lane t = inputTerm + previous * feedback1;
    t = t + older * feedback2;
    return narrow(t);
}

// The same step in two parts, for lanes that form the older output's product
// one step ahead, as soon as that output is known (it is the step's last
// operand, so forming it early takes it off the recursion's path): the
// product, then the rest of the step with it.  The same operations on the
// same values, so the same bits.
template <class Lane>
inline Lane olderThroughPole(Lane older, Lane feedback2) noexcept {
    return older * feedback2;
}

template <class Lane>
inline auto feedThroughPolesWith(Lane inputTerm, Lane previous, Lane feedback1, Lane olderProduct) noexcept {
    Lane t = inputTerm + previous * feedback1;
    t = t + olderProduct;
    return narrow(t);
}

// The routines' gains, from the shared poles.  The groupings are part of the
// result: 4 * gain = 1 + feedback1 - feedback2 puts Highpass's gain at exactly
// 1 at the Nyquist frequency, and gain + feedback1 + feedback2 = 1 is
// SuperSmoother's unit gain at zero frequency.
inline double highpassGain(double feedback1, double feedback2) noexcept {
    return ((1.0 + feedback1) - feedback2) / 4.0;
}

inline double superSmootherGain(double feedback1, double feedback2) noexcept {
    return (1.0 - feedback1) - feedback2;
}

}  // namespace twopole
