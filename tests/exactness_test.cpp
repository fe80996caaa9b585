// Properties that hold exactly, bit for bit, on arbitrary data and for
// arbitrary periods: they do not depend on the math library's last bits.
#include "support/bits.hpp"
#include "support/filters.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace twopole_test;

// Periods across the whole range, the unstable negative ones included;
// 0 is excluded because its coefficients are NaN.
const std::vector<std::int32_t> Periods = {1,     2,      3,     4,       5,          7,        10,      14,
                                           20,    48,     100,   1000,    123457,     INT32_MAX, -1,     -2,
                                           -5,    -10,    -48,   -1000,   INT32_MIN + 1, INT32_MIN};

// Samples that lie exactly on a line in binary32: an integer multiple of a
// power of two, plus a slope that is one too, kept inside 24 significant bits.
std::vector<float> exactLine(std::mt19937& random, int count) {
    std::uniform_int_distribution<int> offset(-(1 << 20), 1 << 20);
    std::uniform_int_distribution<int> slope(-2048, 2048);
    std::uniform_int_distribution<int> exponent(-60, 60);
    const float scale = std::ldexp(1.0f, exponent(random));
    const int a = offset(random), b = slope(random);
    std::vector<float> v(count);
    for (int i = 0; i < count; ++i) v[i] = static_cast<float>(a + b * i) * scale;
    return v;
}

TEST(Exactness, HighpassOfAnyExactLineIsPositiveZero) {
    std::mt19937 random(20261222);
    for (std::int32_t period : Periods) {
        for (int trial = 0; trial < 20; ++trial) {
            const std::vector<float> input = exactLine(random, 300);
            const std::vector<float> output = run(Filter::Highpass, input, period);
            for (std::size_t i = 0; i < output.size(); ++i) {
                ASSERT_EQ(bitsOf(output[i]), PositiveZero)
                    << "period " << period << " index " << i << " input " << Exact{input[i]};
            }
        }
    }
}

TEST(Exactness, HighpassOfConstantsIsPositiveZero) {
    for (float value : {0.0f, -0.0f, 1.0f, -100.0f, 1e-45f, 3.4028235e38f, -3.4028235e38f}) {
        for (std::int32_t period : Periods) {
            const std::vector<float> output = run(Filter::Highpass, std::vector<float>(50, value), period);
            for (std::size_t i = 0; i < output.size(); ++i)
                ASSERT_EQ(bitsOf(output[i]), PositiveZero) << "value " << value << " period " << period << " index " << i;
        }
    }
}

// Unit gain at zero frequency holds to the last bit for every constant whose
// pair sum stays finite in binary32, subnormal ones included (they need
// gradual underflow: flush-to-zero would turn them into 0).
TEST(Exactness, SuperSmootherPassesConstantsUnchanged) {
    std::mt19937 random(7);
    std::vector<float> values = {1.0f, -1.0f, 100.0f, 0.1f, 1.7014117e38f, -1.7014117e38f, 1.17549435e-38f,
                                 1e-40f, -1e-45f, 0.0f, -0.0f};
    std::uniform_int_distribution<std::uint32_t> anyFinite(0, 0x7EFFFFFFU);  // magnitude below 2^127
    for (int i = 0; i < 40; ++i) values.push_back(floatFromBits(anyFinite(random) | (i % 2 ? 0x80000000U : 0U)));
    for (float value : values) {
        for (std::int32_t period : Periods) {
            const std::vector<float> output = run(Filter::SuperSmoother, std::vector<float>(60, value), period);
            for (std::size_t i = 0; i < output.size(); ++i) {
                // A constant zero stays zero; the sign of a computed zero follows
                // the signs of the coefficients.
                if (value == 0.0f && i >= 2)
                    ASSERT_EQ(bitsOf(output[i]) & 0x7FFFFFFFU, 0U) << "period " << period << " index " << i;
                else
                    ASSERT_EQ(Exact{output[i]}, Exact{value}) << "period " << period << " index " << i;
            }
        }
    }
}

TEST(Exactness, SuperSmootherPairSumIsBinary32) {
    // 2^24 + 1 is not a binary32 value and rounds (to even) to 2^24, so a
    // binary32 pair sum cannot tell the 1 from a 0.  A binary64 sum would move
    // this output by gain / 2 (about 0.57), more than half its unit in the
    // last place (0.25), as the sum 2^24 + 2 shows.
    const std::vector<float> withOne = run(Filter::SuperSmoother, {0.0f, 0x1p24f, 1.0f}, 2);
    const std::vector<float> withZero = run(Filter::SuperSmoother, {0.0f, 0x1p24f, 0.0f}, 2);
    const std::vector<float> withTwo = run(Filter::SuperSmoother, {0.0f, 0x1p24f, 2.0f}, 2);
    EXPECT_EQ(Exact{withOne[2]}, Exact{withZero[2]});
    EXPECT_NE(Exact{withTwo[2]}, Exact{withZero[2]});
}

}  // namespace
