// TwoPoleWarmup: the counts of the warm-up table (docs/warmup.md), the
// arguments it refuses, and what the count promises, through the module.
#include "twopole_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// The position in counts is the only link to a tolerance: counts[t] belongs to Tolerances[t], so
// the two arrays must keep the same order and length.
struct WarmupRow {
    int32_t period;
    int64_t counts[5];  // at tolerance 0.1, 1e-2, 1e-3, 1e-4, 1e-6
};

constexpr double Tolerances[5] = {0.1, 1e-2, 1e-3, 1e-4, 1e-6};

// Each tenfold cut in tolerance adds a nearly constant number of samples, roughly proportional to
// the period. Period 1000 gains about 518 per decade, so the last column, two decades on, rises by
// 1036 from 3450 to 4486.
constexpr WarmupRow WarmupTable[] = {
    {2, {3, 4, 5, 6, 8}},           {5, {5, 7, 10, 13, 18}},
    {10, {10, 15, 20, 25, 36}},     {20, {21, 32, 42, 52, 73}},
    {48, {59, 84, 109, 134, 184}},  {100, {139, 190, 242, 294, 398}},
    {200, {307, 411, 515, 618, 826}}, {1000, {1895, 2413, 2931, 3450, 4486}},
};

TEST(Warmup, GivesTheDocumentedTableForBothRoutines) {
    for (const WarmupRow& row : WarmupTable) {
        for (int t = 0; t < 5; ++t) {
            for (int32_t routine : {TWOPOLE_HIGHPASS, TWOPOLE_SUPER_SMOOTHER}) {
                EXPECT_EQ(TwoPoleWarmup(routine, row.period, Tolerances[t]), row.counts[t])
                    << "routine " << routine << ", period " << row.period << ", tolerance " << Tolerances[t];
            }
        }
    }
}

TEST(Warmup, RefusesWhatHasNoWarmup) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int32_t routine, period;
        double tolerance;
    } const refused[] = {
        {0, 20, 1e-3},  {3, 20, 1e-3},  {TWOPOLE_HIGHPASS, 0, 1e-3},   {TWOPOLE_HIGHPASS, -20, 1e-3},
        {TWOPOLE_SUPER_SMOOTHER, INT32_MIN, 1e-3},  {TWOPOLE_HIGHPASS, 20, 0.0},   {TWOPOLE_HIGHPASS, 20, 1.0},
        {TWOPOLE_HIGHPASS, 20, -1e-3},  {TWOPOLE_HIGHPASS, 20, nan},   {TWOPOLE_HIGHPASS, 20, INFINITY},
    };
    // Each row spoils one argument and keeps the other two valid, so a failure points at the check
    // for that argument. Both ends of the tolerance range, 0 and 1, are refused.
    for (const Case& c : refused)
        EXPECT_EQ(TwoPoleWarmup(c.routine, c.period, c.tolerance), -1)
            << "routine " << c.routine << ", period " << c.period << ", tolerance " << c.tolerance;
}

// Scaling the table's 518 samples per decade at period 1000 to a period near 2^31 and about 323
// decades gives roughly 3.6e11. That is far beyond int32_t but below 2^53, up to which a double
// holds every integer exactly.
TEST(Warmup, StaysExactAtTheLongestPeriodAndTheSmallestTolerance) {
    const int64_t count = TwoPoleWarmup(TWOPOLE_SUPER_SMOOTHER, INT32_MAX, std::numeric_limits<double>::denorm_min());
    EXPECT_GT(count, int64_t{300'000'000'000});
    EXPECT_LT(count, int64_t{1} << 53);
    EXPECT_EQ(TwoPoleWarmup(TWOPOLE_SUPER_SMOOTHER, 1, 0.5), 2);  // never fewer than the two seeds
}

// After the count, a run started late agrees with one started earlier to
// within the tolerance times their difference at the late start.
TEST(Warmup, ALateStartAgreesWithAnEarlyOneAfterTheCount) {
    for (int32_t routine : {TWOPOLE_HIGHPASS, TWOPOLE_SUPER_SMOOTHER}) {
        for (int32_t period : {5, 20, 48}) {
            const double tolerance = 1e-3;
            const int64_t count = TwoPoleWarmup(routine, period, tolerance);
            // The length must exceed every count, or the last loop would check nothing; the
            // largest here is 109, for period 48.
            const int lead = 300, length = 1200;
            std::vector<float> series(lead + length), early(series.size()), late(length);
            for (size_t i = 0; i < series.size(); ++i)
                series[i] = 100.0f + 10.0f * std::sin(0.07f * static_cast<float>(i)) + static_cast<float>(i % 7);
            TwoPoleState a, b;
            ASSERT_EQ(TwoPoleStart(&a, routine, period, TWOPOLE_NAN_PROPAGATE), TWOPOLE_OK);
            ASSERT_EQ(TwoPoleStart(&b, routine, period, TWOPOLE_NAN_PROPAGATE), TWOPOLE_OK);
            TwoPoleAdvance(&a, series.data(), static_cast<int32_t>(series.size()), early.data());
            TwoPoleAdvance(&b, series.data() + lead, length, late.data());
            // The recursion looks back two outputs, and from lead on both runs read the same
            // samples, so these first two differences determine all later ones.
            const double start = std::fmax(std::fabs(double(early[lead]) - late[0]),
                                           std::fabs(double(early[lead + 1]) - late[1]));
            // The outputs' own binary32 rounding is not part of the bound.
            const double slack = 1e-4 * 120.0;
            // At period 20 the count is 42, so the first pair held to the bound is late[42] and
            // early[342].
            for (int64_t n = count; n < length; ++n)
                ASSERT_LE(std::fabs(double(early[lead + n]) - late[n]), tolerance * start + slack)
                    << "routine " << routine << ", period " << period << ", output " << n;
        }
    }
}

}  // namespace
