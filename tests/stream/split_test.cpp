// A series fed to a state in pieces, split anywhere, gives bit for bit the
// routine's outputs on the whole series, seeds included.
#include "series.hpp"
#include "stream_support.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace twopole_test;

// Checks that the outputs of a TwoPoleState do not depend on how its input is cut into calls. Each
// split test computes the whole series with run, feeds the same input to a fresh state through
// streamed, and compares bits, first at a grid of split points on short series and then in random
// pieces on long ones. The last two tests call TwoPoleAdvance directly, for filtering in place and
// for counts that ask for no work. A state carries its history from call to call, so every
// comparison needs a newly started one.
constexpr Filter Both[] = {Filter::Highpass, Filter::SuperSmoother};

TEST(SplitInvariance, ShortSeriesSplitAtEveryPointGiveTheRoutine) {
    for (const NamedSeries& s : seriesToCheck()) {
        // The loops below grow with the square of the length, so 24 samples keep them short while
        // still covering splits inside and just after the two seeds.
        const std::vector<float> input(s.values.begin(), s.values.begin() + std::min<std::size_t>(s.values.size(), 24));
        const auto n = static_cast<std::int32_t>(input.size());
        for (Filter filter : Both)
            for (std::int32_t period : PeriodsToCheck) {
                const std::vector<float> expected = run(filter, input, period);
                for (std::int32_t first = 0; first <= n; ++first)
                    for (std::int32_t second = 0; first + second <= n; second += 3) {
                        TwoPoleState state = started(filter, period);
                        // The 0 puts an empty call in mid-series, which must not disturb the
                        // history. The pieces may end before the series does, or ask for one
                        // sample too many when first + second is n, and the outputs must still
                        // cover exactly the series.
                        const std::vector<float> output = streamed(state, input, {first, 0, second, 1});
                        ASSERT_TRUE(sameBits(output, expected))
                            << filter << "(" << period << ") on " << s.name << " split at " << first << " and "
                            << first + second << ": first difference at " << firstDifference(output, expected);
                    }
            }
    }
}

TEST(SplitInvariance, LongSeriesInRandomPiecesGiveTheRoutine) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> kind(0, 3);
    for (const NamedSeries& s : seriesToCheck()) {
        // Repeated whole until it has at least 5000 samples: 300 values become 5100. Copying from
        // s.values matters, since a vector may not insert a range of itself.
        std::vector<float> input = s.values;
        while (input.size() < 5000) input.insert(input.end(), s.values.begin(), s.values.end());
        for (Filter filter : Both)
            for (std::int32_t period : PeriodsToCheck) {
                // Pieces of 0, 1, a few and many samples.
                std::vector<std::int32_t> pieces;
                // The last piece may run past the end, by up to 898 samples, as the loop stops
                // only once the total reaches the length.
                for (std::size_t total = 0; total < input.size();) {
                    const int k = kind(rng);
                    const std::int32_t piece = k == 0 ? 0 : k == 1 ? 1 : k == 2 ? 2 + static_cast<int>(rng() % 9)
                                                                                : static_cast<int>(rng() % 900);
                    pieces.push_back(piece);
                    total += static_cast<std::size_t>(piece);
                }
                TwoPoleState state = started(filter, period);
                const std::vector<float> output = streamed(state, input, pieces);
                const std::vector<float> expected = run(filter, input, period);
                ASSERT_TRUE(sameBits(output, expected)) << filter << "(" << period << ") on " << s.name
                                                        << ": first difference at "
                                                        << firstDifference(output, expected);
                if (filter == Filter::SuperSmoother)  // the seeds, copied bit for bit
                    EXPECT_TRUE(bitsOf(output[0]) == bitsOf(input[0]) && bitsOf(output[1]) == bitsOf(input[1]));
                // NaN samples count here too, while empty pieces and the excess of the last piece
                // add nothing.
                EXPECT_EQ(state.samples, static_cast<std::int64_t>(input.size()));
            }
    }
}

TEST(SplitInvariance, InPlaceGivesTheFilterOfTheInput) {
    // Unlike the routines, a state reads each sample before writing its
    // output, so filtering an array onto itself gives the filter of the input.
    const std::vector<float> input = randomWalk(1000, 11);
    for (Filter filter : Both) {
        std::vector<float> data = input;
        TwoPoleState state = started(filter, 20);
        TwoPoleAdvance(&state, data.data(), 333, data.data());
        // The inputs before index 333 are already overwritten, so this call is right only if the
        // state itself holds the samples it still needs.
        TwoPoleAdvance(&state, data.data() + 333, 667, data.data() + 333);
        EXPECT_TRUE(sameBits(data, run(filter, input, 20))) << filter;
    }
}

TEST(SplitInvariance, NothingHappensForCountsOfZeroOrLess) {
    TwoPoleState state = started(Filter::SuperSmoother, 10);
    const TwoPoleState before = state;
    // An output written in spite of the count would replace this value.
    float canary = 7.0f;
    const float input = 1.0f;
    TwoPoleAdvance(&state, &input, 0, &canary);
    TwoPoleAdvance(&state, &input, -3, &canary);
    EXPECT_TRUE(sameBits(state, before));
    EXPECT_EQ(bitsOf(canary), bitsOf(7.0f));
}

}  // namespace
