// A state's life outside the hot path: starting, peeking, copying, and the
// saved bytes, which carry a filter across processes and platforms.
#include "series.hpp"
#include "stream_support.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>

namespace {

using namespace twopole_test;

// Each row has exactly one wrong argument, so the status must name that argument. The routine is
// tried on both sides of the valid 1 and 2, the policy on both sides of 0 and 1.
TEST(Start, RefusesUnknownRoutinesAndPoliciesAndLeavesTheStateAlone) {
    struct Case {
        std::int32_t routine, policy;
        int status;
    };
    const Case cases[] = {{0, 0, TWOPOLE_ERROR_ROUTINE}, {3, 0, TWOPOLE_ERROR_ROUTINE},
                          {-1, 1, TWOPOLE_ERROR_ROUTINE}, {1, 2, TWOPOLE_ERROR_NAN_POLICY},
                          {2, -1, TWOPOLE_ERROR_NAN_POLICY}};
    for (const Case& c : cases) {
        TwoPoleState state;
        // A fixed pattern rather than a zeroed state makes a partial write visible: even a field
        // set to 0 before the refusal would differ from the copy taken next.
        std::memset(&state, 0xA5, sizeof state);
        TwoPoleState before = state;
        EXPECT_EQ(TwoPoleStart(&state, c.routine, 20, c.policy), c.status) << c.routine << ", " << c.policy;
        EXPECT_TRUE(sameBits(state, before));
    }
}

// Starting must give bit for bit the coefficients that the test model computes for the same filter
// and period. Comparing bits and not values also tells apart zeros of different sign.
TEST(Start, TakesTheRoutinesCoefficientsAndHasOneSizeEverywhere) {
    // The first check asks the module for its size, the second the struct as this program compiles
    // it. Both must be 64, or a caller's array of states would be stepped through at the wrong
    // stride.
    EXPECT_EQ(TwoPoleStateSize(), 64);
    EXPECT_EQ(sizeof(TwoPoleState), 64u);
    for (std::int32_t period : PeriodsToCheck)
        for (Filter filter : {Filter::Highpass, Filter::SuperSmoother}) {
            const TwoPoleState state = started(filter, period, TWOPOLE_NAN_SKIP);
            const ModelCoefficients c = modelCoefficients(filter, period);
            EXPECT_EQ(bitsOf(state.gain), bitsOf(c.gain)) << filter << "(" << period << ")";
            EXPECT_EQ(bitsOf(state.feedback1), bitsOf(c.feedback1));
            EXPECT_EQ(bitsOf(state.feedback2), bitsOf(c.feedback2));
            // Starting takes no sample, so the count begins at 0 and the first samples to arrive
            // become the seeds.
            EXPECT_EQ(state.samples, 0);
            EXPECT_EQ(state.period, period);
            EXPECT_EQ(state.nanPolicy, TWOPOLE_NAN_SKIP);
        }
}

// Peeking is checked against advancing from the same state with the same sample. The peek has to
// come first, because advancing changes the state; the comparison with the earlier copy shows that
// the peek did not.
TEST(Peek, GivesWhatAdvanceThenGivesAndChangesNothing) {
    const std::vector<float> input = randomWalk(12, 3);
    // Under the skip policy the two NaNs are gaps, while under the propagate policy they enter the
    // filter. Minus zero catches a peek that loses the sign.
    const float nextValues[] = {101.5f, -0.0f, std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN(), NegativeQuietNaN};
    for (Filter filter : {Filter::Highpass, Filter::SuperSmoother})
        for (std::int32_t policy : {TWOPOLE_NAN_PROPAGATE, TWOPOLE_NAN_SKIP})
            for (std::size_t taken = 0; taken <= 4; ++taken)  // seeds included
                for (float next : nextValues) {
                    TwoPoleState state = started(filter, 10, policy);
                    std::vector<float> ignored(taken);
                    TwoPoleAdvance(&state, input.data(), static_cast<std::int32_t>(taken), ignored.data());
                    const TwoPoleState before = state;
                    const float peeked = TwoPolePeek(&state, next);
                    EXPECT_TRUE(sameBits(state, before));
                    float advanced;
                    TwoPoleAdvance(&state, &next, 1, &advanced);
                    EXPECT_EQ(Exact{peeked}, Exact{advanced}) << filter << " after " << taken << " samples";
                }
}

// A state can be carried on by copying its memory or by saving and loading it. All three states
// must then give the same outputs over the second hundred samples.
TEST(Copies, ACopyOfTheBytesContinuesLikeTheOriginal) {
    const std::vector<float> input = randomWalk(200, 4);
    TwoPoleState original = started(Filter::SuperSmoother, 14, TWOPOLE_NAN_SKIP);
    std::vector<float> head(100);
    TwoPoleAdvance(&original, input.data(), 100, head.data());
    TwoPoleState copy;
    std::memcpy(&copy, &original, sizeof copy);
    unsigned char saved[TWOPOLE_SAVED_SIZE];
    TwoPoleSave(&original, saved);
    // The target starts as another filter with another period, so a field that loading failed to
    // overwrite would show in the comparison below.
    TwoPoleState loaded = started(Filter::Highpass, 3);
    ASSERT_EQ(TwoPoleLoad(&loaded, saved, sizeof saved), TWOPOLE_OK);
    // This must come before the advances below, which move each state on.
    EXPECT_TRUE(sameBits(loaded, original));

    std::vector<float> a(100), b(100), c(100);
    TwoPoleAdvance(&original, input.data() + 100, 100, a.data());
    TwoPoleAdvance(&copy, input.data() + 100, 100, b.data());
    TwoPoleAdvance(&loaded, input.data() + 100, 100, c.data());
    EXPECT_TRUE(sameBits(a, b));
    EXPECT_TRUE(sameBits(a, c));
}

TEST(SavedBytes, KeepEveryBitOfTheHistory) {
    // A signalling NaN seed must survive saving and loading as it is.
    TwoPoleState state = started(Filter::SuperSmoother, 20);
    // SuperSmoother gives its first two samples back as outputs, so these two NaNs become its
    // output history: after the second, the first is the older output. An arithmetic operation or
    // a float conversion on the way could quiet the signalling one.
    const float seeds[2] = {SignallingNaN, NegativeQuietNaN};
    float out[2];
    TwoPoleAdvance(&state, seeds, 2, out);
    unsigned char saved[TWOPOLE_SAVED_SIZE];
    TwoPoleSave(&state, saved);
    TwoPoleState loaded;
    ASSERT_EQ(TwoPoleLoad(&loaded, saved, sizeof saved), TWOPOLE_OK);
    EXPECT_TRUE(sameBits(loaded, state));
    EXPECT_EQ(bitsOf(loaded.previousOutput), bitsOf(NegativeQuietNaN));
    EXPECT_EQ(bitsOf(loaded.olderOutput), bitsOf(SignallingNaN));
}

// Saved on x86-64 Linux with glibc: each platform resumes them with the same
// bits, whatever its own exp() and cos() give (2599 is a period where
// glibc's exp() is not correctly rounded, and other libraries differ).
struct SavedOnLinux {
    // The order here is routine, period, policy, unlike SavedStateCase, which puts the policy
    // before the period: {2,20,0} is routine 2, period 20, policy 0.
    std::int32_t routine, period, policy;
    std::array<unsigned char, TWOPOLE_SAVED_SIZE> bytes;
    // Kept as binary32 bits, so that no decimal conversion can round the expected values.
    std::array<std::uint32_t, 10> nextOutputs;
};
// Hexadecimal literals are exact: 0x1.8ap+6 is 1.5390625 times 64, or 98.5. Every row below
// resumes with these same ten inputs.
const float NextInputs[10] = {0x1.8ap+6f, 0x1.8bp+6f, 0x1.9p+6f, 0x1.8ep+6f, 0x1.9p+6f, 0x1.8bp+6f, 0x1.8ap+6f, 0x1.8dp+6f, 0x1.89p+6f, 0x1.89p+6f};
// A row's outputs follow from its own bytes and NextInputs, so none of the three can be changed
// alone.
const SavedOnLinux Saved[] = {
    {2,20,0,
     {0x54, 0x50, 0x73, 0x74, 0x02, 0x00, 0x02, 0x00, 0x14, 0x00, 0x00, 0x00, 0xE2, 0x1C, 0xFE, 0xCC,
      0x32, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x78, 0x8A, 0xE2, 0x86, 0x54, 0x3A, 0xB4, 0x3F,
      0x45, 0x06, 0x08, 0x72, 0x37, 0xFF, 0xF8, 0x3F, 0xD9, 0x5D, 0xEC, 0x74, 0xB9, 0x85, 0xE4, 0xBF,
      0x90, 0xE2, 0xC5, 0x42, 0x65, 0x0B, 0xC6, 0x42, 0x00, 0x80, 0xC6, 0x42, 0x00, 0x80, 0xC4, 0x42},
     {0x42C5C5A5U, 0x42C5A88AU, 0x42C5ABF4U, 0x42C5D320U, 0x42C60E22U, 0x42C64208U, 0x42C64EEDU, 0x42C64BE7U, 0x42C639DAU, 0x42C60B5DU}},
    {1,48,1,
     {0x54, 0x50, 0x73, 0x74, 0x02, 0x00, 0x01, 0x01, 0x30, 0x00, 0x00, 0x00, 0xEE, 0x05, 0x7E, 0xD2,
      0x31, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x39, 0x4D, 0x26, 0xD9, 0xE8, 0x2B, 0xED, 0x3F,
      0xAD, 0xF2, 0x5A, 0xDF, 0xED, 0x0B, 0xFD, 0x3F, 0x8C, 0x4F, 0xE3, 0xA5, 0xC7, 0x97, 0xEA, 0xBF,
      0x86, 0xDF, 0xB2, 0x3E, 0xDD, 0xC1, 0x30, 0xBF, 0x00, 0x80, 0xC6, 0x42, 0x00, 0x80, 0xC4, 0x42},
     {0xBEC64B2EU, 0xBDA78E55U, 0x3F8ADF1CU, 0x3EE271D4U, 0x3F501AEDU, 0xBEF96416U, 0xBF25F157U, 0x3E0EF8EDU, 0xBF4D9C1DU, 0xBF299913U}},
    {1,2599,0,
     {0x54, 0x50, 0x73, 0x74, 0x02, 0x00, 0x01, 0x00, 0x27, 0x0A, 0x00, 0x00, 0xCF, 0xEC, 0xDA, 0xBE,
      0x32, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x32, 0x04, 0x83, 0x9C, 0x02, 0xF2, 0xEF, 0x3F,
      0x72, 0x43, 0xA7, 0x8D, 0xFF, 0xF1, 0xFF, 0x3F, 0xE3, 0x89, 0xBD, 0x56, 0x0B, 0xE4, 0xEF, 0xBF,
      0xDA, 0x7D, 0x3B, 0x41, 0x58, 0x20, 0x28, 0x41, 0x00, 0x80, 0xC6, 0x42, 0x00, 0x80, 0xC4, 0x42},
     {0x4132D667U, 0x413A2F40U, 0x41517A68U, 0x414CBD24U, 0x4157FCB7U, 0x41473E62U, 0x41468763U, 0x4155C9B9U, 0x41490AA6U, 0x414C4F6AU}}
};

TEST(SavedBytes, ResumeWithTheSameBitsOnEveryPlatform) {
    for (const SavedOnLinux& s : Saved) {
        TwoPoleState state;
        ASSERT_EQ(TwoPoleLoad(&state, s.bytes.data(), s.bytes.size()), TWOPOLE_OK);
        EXPECT_EQ(state.routine, s.routine);
        EXPECT_EQ(state.period, s.period);
        EXPECT_EQ(state.nanPolicy, s.policy);
        unsigned char again[TWOPOLE_SAVED_SIZE];
        // Saved before the advance, while the state is still the one just loaded; afterwards its
        // count and history would have moved on and the bytes could not match.
        TwoPoleSave(&state, again);
        EXPECT_EQ(std::memcmp(again, s.bytes.data(), sizeof again), 0) << "saving is not the inverse of loading";
        float output[10];
        TwoPoleAdvance(&state, NextInputs, 10, output);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(Exact{output[i]}, Exact{floatFromBits(s.nextOutputs[i])}) << s.period << ", index " << i;
    }
}

// The sample count must stop at its maximum and not wrap, and stopping must not alter the outputs.
// A twin state with the same history but its true, small count supplies the expected values.
TEST(SavedBytes, ACountAtItsMaximumStaysThereAndStillLoads) {
    // One state alone, in pieces of every size the scalar path takes, from
    // a count at or just below the maximum.
    constexpr std::int64_t Max = TWOPOLE_SAMPLES_MAX;
    const std::vector<float> input = randomWalk(40, 6);
    // The first three counts reach the maximum during the 38 samples that follow the seeds; Max -
    // 39 ends at Max - 1, one short of it.
    for (std::int64_t samples : {Max, Max - 1, Max - 2, Max - 39})
        for (Filter filter : {Filter::Highpass, Filter::SuperSmoother})
            for (std::int32_t policy : {TWOPOLE_NAN_PROPAGATE, TWOPOLE_NAN_SKIP}) {
                TwoPoleState state = started(filter, 14, policy), small = state;
                float seeds[2];
                // The seeds are really taken before the count is overwritten, since a large count
                // on a fresh state would claim a history that it does not have.
                TwoPoleAdvance(&state, input.data(), 2, seeds);
                // The twin is copied after the seeds and before the count is changed, so the count
                // is the only difference between the two.
                small = state;
                state.samples = samples;
                const std::vector<float> got = streamed(state, {input.begin() + 2, input.end()}, {1, 1, 5, 1});
                const std::vector<float> want = streamed(small, {input.begin() + 2, input.end()}, {});
                EXPECT_TRUE(sameBits(got, want)) << samples;
                // 40 inputs less 2 seeds leave 38. The condition compares with Max - 38 first, so
                // the expected value is never computed past the maximum.
                EXPECT_EQ(state.samples, samples > Max - 38 ? Max : samples + 38) << samples;
                unsigned char bytes[TWOPOLE_SAVED_SIZE];
                TwoPoleSave(&state, bytes);
                TwoPoleState again;
                ASSERT_EQ(TwoPoleLoad(&again, bytes, sizeof bytes), TWOPOLE_OK) << samples;
                EXPECT_EQ(again.samples, state.samples);
                // Both states have by now taken all 40 inputs, so their next outputs must agree
                // even though one count is at or near the maximum and the other is 40.
                EXPECT_EQ(TwoPolePeek(&again, 100.0f), TwoPolePeek(&small, 100.0f));
            }
}

// Under the skip policy a NaN must leave history and count untouched, so the outputs at the other
// positions are those of the series with its NaNs removed.
TEST(SkipPolicy, GivesTheRoutineOnTheSeriesWithoutItsNaNs) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Gaps {
        const char* where;
        std::vector<std::size_t> at;
    };
    // Gaps before and between the seeds matter most, because the seeds are then the first two
    // present samples and not the samples at indices 0 and 1.
    const Gaps gaps[] = {
        {"none", {}},
        {"leading", {0}},
        {"leading run", {0, 1, 2, 3}},
        {"between the seeds", {1}},
        {"in the middle", {17}},
        {"runs", {5, 6, 7, 30, 31, 50}},
        {"at the end", {58, 59}},
        {"everywhere but two", {}},  // filled in below
        {"all", {}},
    };
    const std::vector<float> base = randomWalk(60, 9);
    for (const Gaps& g : gaps) {
        std::vector<float> input = base;
        // Odd positions get a quiet NaN and even ones a signalling NaN, so the run 5, 6, 7 holds
        // both kinds and each must be recognised as missing.
        for (std::size_t i : g.at) input[i] = i % 2 ? nan : SignallingNaN;
        // Only indices 13 and 41 stay present, so the whole series supplies just the two seeds, 28
        // positions apart, and the count must end at 2.
        if (std::string(g.where) == "everywhere but two")
            for (std::size_t i = 0; i < input.size(); ++i)
                if (i != 13 && i != 41) input[i] = NegativeQuietNaN;
        if (std::string(g.where) == "all")
            for (float& x : input) x = nan;
        for (Filter filter : {Filter::Highpass, Filter::SuperSmoother})
            for (std::int32_t period : {10, 20, -5}) {
                const std::vector<float> expected = routineSkippingNaN(filter, input, period);
                TwoPoleState state = started(filter, period, TWOPOLE_NAN_SKIP);
                // Uneven pieces make the state carry its seeds and history from call to call, with
                // gaps falling differently within the calls.
                const std::vector<float> output = streamed(state, input, {3, 1, 20});
                EXPECT_TRUE(sameBits(output, expected))
                    << filter << "(" << period << "), NaNs " << g.where << ": first difference at "
                    << firstDifference(output, expected);
                // This compares the output with the input itself, so it does not depend on the
                // model that produced the expected series.
                EXPECT_TRUE(nanCopiedWhereSkipped(input, output)) << filter << ", NaNs " << g.where;
                std::int64_t present = 0;
                for (float x : input) present += isNaN(x) ? 0 : 1;
                // Skipped samples are not counted: 60 inputs with gaps at 58 and 59 give 58, and a
                // series of nothing but NaNs gives 0.
                EXPECT_EQ(state.samples, present);
            }
    }
}

// The expected series comes from the plain routine, which drops nothing. If the infinity were
// treated as a gap, the outputs would part from it at index 12.
TEST(SkipPolicy, InfinitiesAreValuesNotGaps) {
    std::vector<float> input = randomWalk(30, 10);
    input[12] = std::numeric_limits<float>::infinity();
    TwoPoleState state = started(Filter::SuperSmoother, 10, TWOPOLE_NAN_SKIP);
    EXPECT_TRUE(sameBits(streamed(state, input, {}), run(Filter::SuperSmoother, input, 10)));
}

}  // namespace
