// The pole pair that both filters share, derived from the period.
#pragma once

#include "arithmetic/exact_arithmetic.hpp"

#include <bit>
#include <cstdint>

namespace twopole {

// The three constants are binary64 values of rounded decimal products, not
// the mathematical constants they approximate: their exact bit patterns are
// part of what every output depends on.  They are written as the decimal
// products they come from, so the compiler forms them in binary64, and the
// bit patterns are pinned below.

// -1.414 * 3.14159, standing for -sqrt(2) * pi.
inline constexpr double DecayNumerator = -1.414 * 3.14159;
// 1.414 * 180, standing for sqrt(2) * 180 degrees.
inline constexpr double AngleNumeratorDegrees = 1.414 * 180.0;
// 3.1415926535 / 180, a truncated pi over 180 (not the exact pi / 180).
inline constexpr double DegreesToRadians = 3.1415926535 / 180.0;

// Writing the nearest binary64 of the printed decimals instead (for example
// -4.44220826 or 254.52) gives the neighbouring patterns, and other outputs.
static_assert(std::bit_cast<std::uint64_t>(DecayNumerator) == 0xC011C4D23DFAE25EULL);
static_assert(std::bit_cast<std::uint64_t>(AngleNumeratorDegrees) == 0x406FD0A3D70A3D70ULL);
static_assert(std::bit_cast<std::uint64_t>(DegreesToRadians) == 0x3F91DF46A2506B91ULL);

struct TwoPoleCoefficients {
    double decay;      // pole radius: how much the free response shrinks per sample
    double feedback1;  // multiplies output[i - 1]: 2 * decay * cos(pole angle)
    double feedback2;  // multiplies output[i - 2]: -decay^2
};

// What the period turns into before the math library sees it: the argument of
// exp() and the pole angle in radians, the argument of cos().  Both are exact
// functions of the period, independent of the math library.
struct PoleArguments {
    double decayExponent;
    double angle;
};

PoleArguments computePoleArguments(std::int32_t period) noexcept;

// Never fails: period 0 yields decay 0, feedback1 NaN and feedback2 -0.0;
// negative periods yield decay above 1 (poles outside the unit circle).
TwoPoleCoefficients computeTwoPoleCoefficients(std::int32_t period) noexcept;

}  // namespace twopole
