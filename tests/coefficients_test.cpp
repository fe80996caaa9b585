// The pole pair derived from the period: the exact arguments handed to the
// math library, and the coefficients that come back.
#include "arithmetic/coefficients.hpp"
#include "support/bits.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

using namespace twopole_test;
using twopole::computePoleArguments;
using twopole::computeTwoPoleCoefficients;

struct ArgumentCase {
    std::int32_t period;
    std::uint64_t decayExponent;  // argument of exp()
    std::uint64_t angle;          // argument of cos()
};

// These do not depend on the math library, so they hold on every platform.
constexpr ArgumentCase ArgumentCases[] = {
    {1, 0xC011C4D23DFAE25EULL, 0x4011C4D339C69862ULL},
    {10, 0xBFDC6E1D2FF7D096ULL, 0x3FDC6E1EC2D75A37ULL},
    {20, 0xBFCC6E1D2FF7D096ULL, 0x3FCC6E1EC2D75A37ULL},
};

TEST(PoleArguments, AreExactForTheReferencePeriods) {
    for (const ArgumentCase& c : ArgumentCases) {
        const auto arguments = computePoleArguments(c.period);
        EXPECT_EQ(bitsOf(arguments.decayExponent), c.decayExponent) << "period " << c.period;
        EXPECT_EQ(bitsOf(arguments.angle), c.angle) << "period " << c.period;
    }
}

// The constants are products and quotients of decimals, not the binary64
// nearest to their printed values; writing the neighbour would change the
// arguments, and with them every output.
TEST(PoleArguments, WouldChangeWithTheNeighbouringConstants) {
    const double nearestDecayNumerator = doubleFromBits(0xC011C4D23DFAE25FULL);  // -4.44220826
    const double nearestAngleNumerator = doubleFromBits(0x406FD0A3D70A3D71ULL);  // 254.52
    const double exactDegreesToRadians = doubleFromBits(0x3F91DF46A2529D39ULL);  // pi / 180
    EXPECT_EQ(nearestDecayNumerator, -4.44220826);
    EXPECT_EQ(nearestAngleNumerator, 254.52);
    for (const ArgumentCase& c : ArgumentCases) {
        const double p = c.period;
        EXPECT_NE(bitsOf(nearestDecayNumerator / p), c.decayExponent) << "period " << c.period;
        EXPECT_NE(bitsOf((nearestAngleNumerator / p) * twopole::DegreesToRadians), c.angle) << "period " << c.period;
        EXPECT_NE(bitsOf((twopole::AngleNumeratorDegrees / p) * exactDegreesToRadians), c.angle)
            << "period " << c.period;
    }
}

TEST(PoleArguments, FeedTheMathLibraryOncePerCoefficientSet) {
    for (std::int32_t period : {1, 2, 3, 7, 10, 20, 48, 1000, -5, INT32_MAX, INT32_MIN}) {
        const auto arguments = computePoleArguments(period);
        const auto c = computeTwoPoleCoefficients(period);
        const double decay = std::exp(arguments.decayExponent);
        EXPECT_EQ(bitsOf(c.decay), bitsOf(decay)) << "period " << period;
        EXPECT_EQ(bitsOf(c.feedback1), bitsOf((2.0 * decay) * std::cos(arguments.angle))) << "period " << period;
        EXPECT_EQ(bitsOf(c.feedback2), bitsOf((-decay) * decay)) << "period " << period;
    }
}

struct CoefficientCase {
    std::int32_t period;
    double decay, feedback1, feedback2;  // ten significant digits
};

TEST(TwoPoleCoefficients, MatchTheReferenceTable) {
    constexpr CoefficientCase cases[] = {
        {10, 0.6413237842, 1.158161019, -0.4112961962},
        {20, 0.8008269377, 1.562308736, -0.6413237842},
    };
    for (const CoefficientCase& expected : cases) {
        const auto c = computeTwoPoleCoefficients(expected.period);
        // Ten digits pin the value to within half a unit of the tenth digit.
        EXPECT_NEAR(c.decay, expected.decay, 5e-11) << "period " << expected.period;
        EXPECT_NEAR(c.feedback1, expected.feedback1, 5e-10) << "period " << expected.period;
        EXPECT_NEAR(c.feedback2, expected.feedback2, 5e-11) << "period " << expected.period;
    }
}

TEST(TwoPoleCoefficients, PeriodZeroGivesNoPolesAndNoFault) {
    const auto c = computeTwoPoleCoefficients(0);
    EXPECT_EQ(bitsOf(c.decay), bitsOf(0.0));
    EXPECT_TRUE(isNaN(c.feedback1));
    EXPECT_EQ(bitsOf(c.feedback2), 0x8000000000000000ULL);  // -0.0
}

TEST(TwoPoleCoefficients, PeriodOneIsNotSpecial) {
    // The angle is about 4.442 radians, beyond pi, so the cosine is negative.
    const auto c = computeTwoPoleCoefficients(1);
    EXPECT_GT(computePoleArguments(1).angle, 3.14159265358979);
    EXPECT_GT(c.decay, 0.0);
    EXPECT_LT(c.decay, 0.012);
    EXPECT_LT(c.feedback1, 0.0);
}

TEST(TwoPoleCoefficients, StableForPositivePeriodsUnstableForNegative) {
    for (std::int32_t period : {1, 2, 5, 10, 48, 500, 100000, INT32_MAX}) {
        const auto c = computeTwoPoleCoefficients(period);
        EXPECT_GT(c.decay, 0.0) << "period " << period;
        EXPECT_LT(c.decay, 1.0) << "period " << period;
    }
    for (std::int32_t period : {-1, -5, -48, INT32_MIN}) {
        EXPECT_GT(computeTwoPoleCoefficients(period).decay, 1.0) << "period " << period;
    }
    // Very long periods approach the double pole at z = 1.
    const auto c = computeTwoPoleCoefficients(INT32_MAX);
    EXPECT_NEAR(c.feedback1, 2.0, 1e-8);
    EXPECT_NEAR(c.feedback2, -1.0, 1e-8);
}

}  // namespace
