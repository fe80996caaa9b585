// The published responses for period 10, count 8, to nine significant digits
// (enough to identify each binary32 value), and the behaviour at the edges.
#include "support/bits.hpp"
#include "support/filters.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using namespace twopole_test;

std::vector<float> constant(float value, int count) { return std::vector<float>(count, value); }
// With start 10 and slope 0.5 the values are exact in binary32, so the second difference is
// exactly zero and the Highpass table can ask for plain zeros.
std::vector<float> line(float start, float slope, int count) {
    std::vector<float> v(count);
    for (int i = 0; i < count; ++i) v[i] = start + slope * static_cast<float>(i);
    return v;
}
// Needs a count of at least 3. Indexes 0 and 1 are the filters' seeds, so the impulse lands on the
// first computed output.
std::vector<float> impulseAtTwo(int count) {
    std::vector<float> v(count, 0.0f);
    v[2] = 1.0f;
    return v;
}
std::vector<float> stepAtTwo(int count) {
    std::vector<float> v(count, 1.0f);
    v[0] = v[1] = 0.0f;
    return v;
}
// The second difference is 1 + 2 + 1 = 4, so Highpass starts at 4 * 0.642364323 = 2.56945729.
// Neighbours cancel in the pair sum, so SuperSmoother runs on feedback from its seeds alone.
std::vector<float> alternating(int count) {
    std::vector<float> v(count);
    for (int i = 0; i < count; ++i) v[i] = i % 2 == 0 ? 1.0f : -1.0f;
    return v;
}

// Expected values stay as decimal text and are converted to binary32 bits in the test, so no
// tolerance is involved. The name becomes part of the test's name, so it must be letters, digits
// or underscores and unique within its suite.
struct TableCase {
    const char* name;
    Filter filter;
    std::vector<float> input;
    std::array<const char*, 8> expected;
};

class ReferenceTable : public testing::TestWithParam<TableCase> {};

TEST_P(ReferenceTable, PeriodTenCountEight) {
    const TableCase& c = GetParam();
    const std::vector<float> output = run(c.filter, c.input, 10);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(Exact{output[i]}, Exact{floatFromBits(bitsOfDecimal(c.expected[i]))})
            << c.filter << " " << c.name << " at index " << i;
    }
}

// The filter is linear, so the step row is the running sum of the impulse row, up to rounding:
// 0.642364323 - 0.540767312 gives 0.101597.
INSTANTIATE_TEST_SUITE_P(
    Highpass, ReferenceTable,
    testing::Values(
        TableCase{"constant", Filter::Highpass, constant(100.0f, 8), {"0", "0", "0", "0", "0", "0", "0", "0"}},
        TableCase{"line", Filter::Highpass, line(10.0f, 0.5f, 8), {"0", "0", "0", "0", "0", "0", "0", "0"}},
        TableCase{"impulse", Filter::Highpass, impulseAtTwo(8),
                  {"0", "0", "0.642364323", "-0.540767312", "-0.248133317", "-0.0649627969", "0.0268189106",
                   "0.0577795692"}},
        TableCase{"step", Filter::Highpass, stepAtTwo(8),
                  {"0", "0", "0.642364323", "0.101597019", "-0.146536291", "-0.21149908", "-0.184680164",
                   "-0.126900598"}},
        TableCase{"alternating", Filter::Highpass, alternating(8),
                  {"0", "0", "2.56945729", "0.406388074", "1.98331201", "-0.439608425", "1.24459124",
                   "-0.947210908"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first two outputs repeat the inputs, where Highpass writes zeros. The impulse enters two
// pair sums, so index 3 holds fresh input as well as feedback: 0.126567587 + 0.146585658 =
// 0.273153245.
INSTANTIATE_TEST_SUITE_P(
    SuperSmoother, ReferenceTable,
    testing::Values(
        TableCase{"constant", Filter::SuperSmoother, constant(100.0f, 8),
                  {"100", "100", "100", "100", "100", "100", "100", "100"}},
        TableCase{"line", Filter::SuperSmoother, line(10.0f, 0.5f, 8),
                  {"10", "10.5", "10.7689323", "11.001318", "11.2864151", "11.6475916", "12.0752001", "12.5484571"}},
        TableCase{"impulse", Filter::SuperSmoother, impulseAtTwo(8),
                  {"0", "0", "0.126567587", "0.273153245", "0.264298677", "0.193753541", "0.115692757",
                   "0.0543007478"}},
        TableCase{"step", Filter::SuperSmoother, stepAtTwo(8),
                  {"0", "0", "0.126567587", "0.399720818", "0.664019465", "0.857773006", "0.973465741",
                   "1.02776647"}},
        TableCase{"alternating", Filter::SuperSmoother, alternating(8),
                  {"1", "-1", "-1.56945717", "-1.40638793", "-0.983311892", "-0.560391486", "-0.244591132",
                   "-0.0527890287"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReferenceTable, HighpassOfANotQuiteStraightLineIsTinyButNotZero) {
    // 0.1 * i rounded to binary32 is not exactly collinear.
    std::vector<float> input(8);
    for (int i = 0; i < 8; ++i) input[i] = static_cast<float>(0.1 * i);
    const std::vector<float> output = run(Filter::Highpass, input, 10);
    // 0.2f is exactly twice 0.1f, so index 2 still cancels. 0.3f is not three times 0.1f: the
    // second difference is about 7.45e-9, and times 0.642364 that is 4.79e-9.
    EXPECT_EQ(bitsOf(output[2]), PositiveZero);
    EXPECT_NEAR(output[3], 4.79e-9, 0.01e-9);
    for (int i = 3; i < 8; ++i) {
        // The mask drops the sign bit, so negative zero counts as zero too.
        EXPECT_NE(bitsOf(output[i]) & 0x7FFFFFFFU, 0U) << "index " << i;
        EXPECT_LT(output[i] < 0 ? -output[i] : output[i], 1e-7f) << "index " << i;
    }
}

TEST(ReferenceTable, PeriodZeroGivesSeedsThenNaN) {
    for (Filter filter : {Filter::Highpass, Filter::SuperSmoother}) {
        // stepAtTwo opens with two zeros, so both filters seed with +0, whether by copying the
        // input or by writing zero.
        const std::vector<float> output = run(filter, stepAtTwo(8), 0);
        EXPECT_EQ(bitsOf(output[0]), PositiveZero) << filter;
        EXPECT_EQ(bitsOf(output[1]), PositiveZero) << filter;
        for (int i = 2; i < 8; ++i) EXPECT_TRUE(isNaN(output[i])) << filter << " index " << i;
    }
}

// Indexes strictly between firstInfinite and firstNaN are left unchecked; for Highpass that is
// index 102.
struct UnstableCase {
    Filter filter;
    const char* second;  // output[2]
    const char* third;   // output[3]
    int firstInfinite;
    int firstNaN;
};

TEST(ReferenceTable, NegativePeriodGrowsToInfinityThenNaN) {
    constexpr UnstableCase cases[] = {
        {Filter::Highpass, "2.49447799", "5.15485954", 101, 103},
        {Filter::SuperSmoother, "1.92244756", "9.74009705", 102, 104},
    };
    for (const UnstableCase& c : cases) {
        // The growing output overflows to infinity, infinities of opposite sign then meet in the
        // feedback and give NaN, and NaN feeds into each later output. 200 samples reach well past
        // the later NaN start, 104.
        const std::vector<float> output = run(c.filter, stepAtTwo(200), -5);
        EXPECT_EQ(Exact{output[2]}, Exact{floatFromBits(bitsOfDecimal(c.second))}) << c.filter;
        EXPECT_EQ(Exact{output[3]}, Exact{floatFromBits(bitsOfDecimal(c.third))}) << c.filter;
        for (int i = 2; i < 200; ++i) {
            const bool finite = !isNaN(output[i]) && !isInfinite(output[i]);
            if (i < c.firstInfinite) EXPECT_TRUE(finite) << c.filter << " index " << i;
            if (i == c.firstInfinite) EXPECT_TRUE(isInfinite(output[i])) << c.filter << " index " << i;
            if (i >= c.firstNaN) EXPECT_TRUE(isNaN(output[i])) << c.filter << " index " << i;
        }
    }
}

TEST(ReferenceTable, LargeInputsHighpassDifferenceStaysFiniteSmootherSumOverflows) {
    std::vector<float> input(8, 0.0f);
    // Fits under the binary32 maximum of about 3.4e38, but its double does not. At index 3 the
    // second difference is 3.0e38 - 6.0e38 + 0, whose middle term needs binary64.
    input[2] = input[3] = 3.0e38f;

    // The second difference is taken in binary64, so it cannot overflow.
    const std::vector<float> highpass = run(Filter::Highpass, input, 10);
    EXPECT_EQ(Exact{highpass[2]}, Exact{floatFromBits(bitsOfDecimal("1.92709299e38"))});
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(isInfinite(highpass[i]) || isNaN(highpass[i])) << "index " << i;

    // The pair sum is a binary32 addition: 3.0e38 + 3.0e38 overflows.
    const std::vector<float> smoothed = run(Filter::SuperSmoother, input, 10);
    EXPECT_EQ(Exact{smoothed[2]}, Exact{floatFromBits(bitsOfDecimal("3.79702756e37"))});
    EXPECT_EQ(bitsOf(smoothed[3]), PositiveInfinity);
    // The pair sum here is finite again, 0 + 3.0e38; the infinity comes from output 3 by feedback.
    EXPECT_EQ(bitsOf(smoothed[4]), PositiveInfinity);
    // Outputs 3 and 4 now feed back with weights of opposite sign, so infinity minus infinity
    // gives NaN, which persists.
    for (int i = 5; i < 8; ++i) EXPECT_TRUE(isNaN(smoothed[i])) << "index " << i;
}

}  // namespace
