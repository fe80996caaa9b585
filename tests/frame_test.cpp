// What each call reads and writes: exactly its range, nothing around it.
#include "support/bits.hpp"
#include "support/filters.hpp"
#include "support/guarded_memory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace twopole_test;

constexpr Filter Both[] = {Filter::Highpass, Filter::SuperSmoother};
// Look for it through bitsOf: as a float, a NaN compares unequal even to itself, so a plain ==
// would miss it.
constexpr std::uint32_t Canary = 0x7FC0CAFEU;  // a quiet NaN no routine produces here

// A random walk whose first element has already moved once from 100. The fixed seed makes repeated
// calls give the same series within one build, but the standard leaves normal_distribution's
// algorithm open, so expected values should come from the model or another run, not from literals.
std::vector<float> prices(int count, unsigned seed = 1) {
    std::mt19937 random(seed);
    std::normal_distribution<float> move(0.0f, 0.8f);
    std::vector<float> v(count);
    float price = 100.0f;
    for (float& p : v) p = price += move(random);
    return v;
}

std::vector<float> canaries(int count) { return std::vector<float>(count, floatFromBits(Canary)); }

TEST(Frame, WritesExactlyTheFirstCountElements) {
    const std::vector<float> input = prices(64);
    for (Filter filter : Both) {
        // Counts of zero or less must write nothing, 1 and 2 stop within the seeds, and 60 still
        // leaves four canaries at the end of the 64 elements.
        for (std::int32_t count : {INT32_MIN, -1, 0, 1, 2, 3, 17, 60}) {
            std::vector<float> output = canaries(64);
            routineOf(filter)(input.data(), 10, count, output.data());
            // Clamps negative counts, so for INT32_MIN all 64 elements must still hold the canary.
            const int written = std::max(count, 0);
            for (int i = 0; i < 64; ++i) {
                if (i < written)
                    EXPECT_NE(bitsOf(output[i]), Canary) << filter << " count " << count << " index " << i;
                else
                    EXPECT_EQ(bitsOf(output[i]), Canary) << filter << " count " << count << " index " << i;
            }
        }
    }
}

TEST(Frame, ShortSeriesHoldOnlyTheSeeds) {
    // Inputs whose bits are easily lost: arithmetic may quiet the NaN, and a comparison by value
    // would not tell -0.0 from 0.0.
    const float input[2] = {floatFromBits(0xFF800001U), -0.0f};  // a negative signalling NaN, then -0.0
    for (std::int32_t count : {1, 2}) {
        float highpass[2] = {floatFromBits(Canary), floatFromBits(Canary)};
        float smoothed[2] = {floatFromBits(Canary), floatFromBits(Canary)};
        Highpass(input, 10, count, highpass);
        SuperSmoother(input, 10, count, smoothed);
        EXPECT_EQ(bitsOf(highpass[0]), PositiveZero);
        EXPECT_EQ(bitsOf(smoothed[0]), 0xFF800001U);
        // With count 1 the second element lies outside the range and must keep its canary; with
        // count 2 it is a seed.
        EXPECT_EQ(bitsOf(highpass[1]), count == 2 ? PositiveZero : Canary);
        EXPECT_EQ(bitsOf(smoothed[1]), count == 2 ? 0x80000000U : Canary);
    }
}

TEST(Frame, SuperSmootherSeedsKeepEveryNaNBitForBit) {
    // Signalling and quiet, both signs, with payloads: copied as words.
    for (std::uint32_t seed : {0x7F800001U, 0xFFA5A5A5U, 0x7FC00001U, 0xFFFFFFFFU, 0x7F812345U}) {
        // The xor flips four payload bits only, so 0x7F800001 becomes 0x7F800F01, still a
        // signalling NaN. Two different seeds also show up a routine that writes the first one
        // twice.
        const float input[4] = {floatFromBits(seed), floatFromBits(seed ^ 0x00000F00U), 1.0f, 2.0f};
        float output[4];
        SuperSmoother(input, 20, 4, output);
        EXPECT_EQ(bitsOf(output[0]), seed);
        EXPECT_EQ(bitsOf(output[1]), seed ^ 0x00000F00U);
        // From index 2 on the values are computed from the NaN seeds, so only being NaN is
        // required, not particular bits.
        EXPECT_TRUE(isNaN(output[2]) && isNaN(output[3]));
    }
}

TEST(Frame, ReadsNothingAtOrBeyondCount) {
    // The input's last element sits right before an inaccessible page, so a
    // read past it faults; the output is checked by canaries above.
    for (Filter filter : Both) {
        // 1 and 2 cover the seeds alone, 3 is the shortest series with a computed output, and 1000
        // gives a long run up to the guard page.
        for (int count : {1, 2, 3, 1000}) {
            GuardedFloats input(count);
            const std::vector<float> data = prices(count);
            std::copy(data.begin(), data.end(), input.data());
            std::vector<float> output(count);
            routineOf(filter)(input.data(), 20, count, output.data());
            // The model reads the ordinary vector, not the guarded copy. Comparing the last output
            // is enough to show that the final samples were really used.
            EXPECT_EQ(bitsOf(output.back()), bitsOf(model(filter, data, 20).back())) << filter << " count " << count;
        }
    }
}

TEST(Frame, HighpassWithOneOrTwoSamplesReadsNoInput) {
    // With no elements there is nothing to read: the pointer passed below is the guard itself, so
    // even a read of input[0] faults. The call can still succeed because both highpass seeds are
    // zero whatever the input.
    GuardedFloats nothingReadable(0);
    for (std::int32_t count : {1, 2}) {
        float output[2] = {floatFromBits(Canary), floatFromBits(Canary)};
        Highpass(nothingReadable.guard(), 10, count, output);
        EXPECT_EQ(bitsOf(output[count - 1]), PositiveZero);
    }
}

TEST(Frame, SuperSmootherReadsOnlyTheSeedItWrites) {
    // With a single element before the guard, fetching both seeds before looking at the count
    // would fault on input[1].
    GuardedFloats one(1);
    one.data()[0] = 42.0f;
    float output[1];
    SuperSmoother(one.data(), 10, 1, output);
    EXPECT_EQ(bitsOf(output[0]), bitsOf(42.0f));
}

// In place, the input terms at earlier indices are the values already
// written: Highpass's at i - 1 and i - 2 (its seeds are zeros), SuperSmoother's
// at i - 1.
TEST(Frame, InPlaceReadsBackWhatItHasWritten) {
    const std::vector<float> input = prices(200, 3);
    for (Filter filter : Both) {
        for (std::int32_t period : {3, 10, 48}) {
            std::vector<float> inPlace = input;
            routineOf(filter)(inPlace.data(), period, static_cast<std::int32_t>(inPlace.size()), inPlace.data());
            std::vector<float> modelled = input;
            // The model gets its own copy but the same aliasing, so it reads back its own earlier
            // outputs just as the routine must.
            runModel(filter, modelled.data(), period, static_cast<std::int32_t>(modelled.size()), modelled.data());
            const std::vector<float> separate = run(filter, input, period);
            // Shows that aliasing matters for this data; if both results were equal, the
            // comparison with the model could not tell a routine that buffers its input from one
            // that reads back.
            EXPECT_NE(bitsOf(inPlace.back()), bitsOf(separate.back())) << filter << " period " << period;
            for (std::size_t i = 0; i < inPlace.size(); ++i)
                ASSERT_EQ(Exact{inPlace[i]}, Exact{modelled[i]}) << filter << " period " << period << " index " << i;
        }
    }
    // The first in-place highpass step sees its own zero seeds as inputs.
    std::vector<float> step = {5.0f, 5.0f, 1.0f};
    // Steps 0 and 1 overwrite both 5s with zeros, so step 2 sees 0, 0, 1, the same as the separate
    // impulse input below.
    Highpass(step.data(), 10, 3, step.data());
    const std::vector<float> impulse = run(Filter::Highpass, {0.0f, 0.0f, 1.0f}, 10);
    EXPECT_EQ(Exact{step[2]}, Exact{impulse[2]});
}

// Arrays that overlap only in part follow the same rule: every read of step i
// comes after output[i - 1] is stored, whatever it then sees.
TEST(Frame, PartlyOverlappingArraysReadInOrder) {
    const std::vector<float> data = prices(300, 4);
    for (Filter filter : Both) {
        // Shift 1 stores each output on the next input, negative shifts store on inputs already
        // passed, and 150 exceeds the count of 100, so those ranges do not overlap at all.
        for (std::ptrdiff_t shift : {1, 2, 3, -1, -2, 150}) {
            // Keeps the output start inside the array: shift -2 gives base 2, so the output begins
            // at element 0.
            const std::size_t base = shift < 0 ? static_cast<std::size_t>(-shift) : 0;
            const std::int32_t count = 100;
            std::vector<float> actual = data;
            std::vector<float> modelled = data;
            routineOf(filter)(actual.data() + base, 10, count, actual.data() + base + shift);
            runModel(filter, modelled.data() + base, 10, count, modelled.data() + base + shift);
            // Covers all 300 elements, so a stray write outside the output range is caught too.
            for (std::size_t i = 0; i < data.size(); ++i)
                ASSERT_EQ(Exact{actual[i]}, Exact{modelled[i]}) << filter << " shift " << shift << " element " << i;
        }
    }
}

TEST(Frame, RepeatedCallsAreBitIdentical) {
    const std::vector<float> input = prices(5000, 9);
    for (Filter filter : Both) {
        for (std::int32_t period : {1, 20, -5, 0}) {
            const std::vector<float> first = run(filter, input, period);
            for (int repeat = 0; repeat < 3; ++repeat) {
                const std::vector<float> again = run(filter, input, period);
                // memcmp also holds NaNs to identical bits, which matters for period 0 with its
                // NaN coefficients.
                ASSERT_EQ(std::memcmp(first.data(), again.data(), first.size() * sizeof(float)), 0)
                    << filter << " period " << period;
            }
        }
    }
}

TEST(Frame, EveryCallStartsAfresh) {
    // The tail of a series filtered on its own restarts with fresh seeds.
    const std::vector<float> input = prices(100, 5);
    for (Filter filter : Both) {
        const std::vector<float> whole = run(filter, input, 10);
        const std::vector<float> tail = run(filter, std::vector<float>(input.begin() + 50, input.end()), 10);
        const std::vector<float> expectedTail = model(filter, std::vector<float>(input.begin() + 50, input.end()), 10);
        EXPECT_EQ(std::memcmp(tail.data(), expectedTail.data(), tail.size() * sizeof(float)), 0) << filter;
        // tail[2] and whole[52] come from the same sample and are the tail's first computed
        // output; they differ because the whole series carries 50 samples of history into it.
        EXPECT_NE(bitsOf(tail[2]), bitsOf(whole[52])) << filter;
    }
}

TEST(Frame, AgreesWithTheModelOnPriceData) {
    const std::vector<float> input = prices(20000, 11);
    for (Filter filter : Both) {
        for (std::int32_t period : {1, 2, 5, 10, 20, 48, 200, -3}) {
            const std::vector<float> output = run(filter, input, period);
            const std::vector<float> expected = model(filter, input, period);
            // ASSERT stops at the first difference, since each output feeds the following ones and
            // one error would repeat through much of the 20000 samples.
            for (std::size_t i = 0; i < output.size(); ++i)
                ASSERT_EQ(Exact{output[i]}, Exact{expected[i]}) << filter << " period " << period << " index " << i;
        }
    }
}

}  // namespace
