// Saved bytes across platforms: the fixture was recorded on x86-64 Linux,
// and this program runs on every build (natively, on aarch64 and big-endian
// s390x under qemu-user, on Windows under Wine).  Each platform must load
// those bytes and resume with the recorded outputs, one state at a time and
// many at once, and must save exactly those bytes itself after the same
// samples wherever its exp() and cos() give the same coefficients.  The
// same states as modules before the checksum saved them (layout version 1)
// must load too, resume alike and save as version 2.
#include "saved_states_recorder.hpp"
#include "stream_support.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <vector>

namespace {

using namespace twopole_test;

const SavedStateRecord Recorded[] = {
#include "data/saved_states.inc"
};

const SavedStateRecord RecordedInVersion1[] = {
#include "data/saved_states_version1.inc"
};

std::string named(const SavedStateCase& c) {
    return std::string(c.routine == TWOPOLE_HIGHPASS ? "Highpass" : "SuperSmoother") + "(" +
           std::to_string(c.period) + "), " + (c.policy == TWOPOLE_NAN_SKIP ? "skip" : "propagate");
}

std::vector<float> nextInputs(const SavedStateCase& c) {
    std::vector<float> input(10);
    for (std::int32_t i = 0; i < 10; ++i) input[i] = savedStateInput(SavedAfter + i, c.policy);
    return input;
}

void expectRecordedOutputs(const SavedStateRecord& r, const float* output, const char* how) {
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(bitsOf(output[i]), r.nextOutputs[i]) << named(r.what) << ", " << how << ", next output " << i;
}

TEST(SavedStatesFixture, CoversBothRoutinesAndPoliciesAtEachPeriod) {
    ASSERT_EQ(std::size(Recorded), std::size(SavedStatePeriods) * 4);
    for (const SavedStateRecord& r : Recorded) {
        const auto bytes = recordSavedState(r.what).bytes;
        // Everything before the coefficients (tag, version, routine, policy,
        // period, sample count) is the same on every platform; the checksum
        // between them covers the coefficients too.
        EXPECT_EQ(std::memcmp(bytes.data(), r.bytes.data(), 12), 0) << named(r.what);
        EXPECT_EQ(std::memcmp(bytes.data() + 16, r.bytes.data() + 16, 8), 0) << named(r.what);
    }
}

TEST(SavedStatesFixture, LoadAndResumeWithTheRecordedOutputs) {
    for (const SavedStateRecord& r : Recorded) {
        TwoPoleState state;
        ASSERT_EQ(TwoPoleLoad(&state, r.bytes.data(), r.bytes.size()), TWOPOLE_OK) << named(r.what);
        unsigned char again[TWOPOLE_SAVED_SIZE];
        TwoPoleSave(&state, again);
        EXPECT_EQ(std::memcmp(again, r.bytes.data(), sizeof again), 0) << named(r.what) << ": saved differently";
        const std::vector<float> input = nextInputs(r.what);
        float output[10];
        TwoPoleAdvance(&state, input.data(), 10, output);
        expectRecordedOutputs(r, output, "alone");
    }
}

TEST(SavedStatesFixture, ManyLoadedStatesResumeTogetherWithTheRecordedOutputs) {
    const std::size_t n = std::size(Recorded);
    std::vector<TwoPoleState> states(n);
    std::vector<float> input(n * 10), output(n * 10);
    for (std::size_t k = 0; k < n; ++k) {
        ASSERT_EQ(TwoPoleLoad(&states[k], Recorded[k].bytes.data(), TWOPOLE_SAVED_SIZE), TWOPOLE_OK);
        const std::vector<float> next = nextInputs(Recorded[k].what);
        std::copy(next.begin(), next.end(), input.begin() + static_cast<std::ptrdiff_t>(k * 10));
    }
    TwoPoleAdvanceMany(states.data(), static_cast<std::int32_t>(n), input.data(), 10, 10, output.data(), 10);
    for (std::size_t k = 0; k < n; ++k) expectRecordedOutputs(Recorded[k], output.data() + k * 10, "many at once");
}

TEST(SavedStatesFixture, Version1StatesLoadResumeAlikeAndSaveAsVersion2) {
    ASSERT_EQ(std::size(RecordedInVersion1), std::size(Recorded));
    for (std::size_t k = 0; k < std::size(Recorded); ++k) {
        const SavedStateRecord& old = RecordedInVersion1[k];
        ASSERT_EQ(old.bytes[4], 1) << named(old.what);
        TwoPoleState state;
        ASSERT_EQ(TwoPoleLoad(&state, old.bytes.data(), old.bytes.size()), TWOPOLE_OK) << named(old.what);
        unsigned char again[TWOPOLE_SAVED_SIZE];
        TwoPoleSave(&state, again);
        EXPECT_EQ(std::memcmp(again, Recorded[k].bytes.data(), sizeof again), 0)
            << named(old.what) << ": saved otherwise than the version-2 fixture";
        const std::vector<float> input = nextInputs(old.what);
        float output[10];
        TwoPoleAdvance(&state, input.data(), 10, output);
        expectRecordedOutputs(old, output, "from version 1");
        EXPECT_EQ(old.nextOutputs, Recorded[k].nextOutputs) << named(old.what);
    }
}

// A platform whose exp() or cos() rounds otherwise at a period starts that
// period's filter with other coefficients, and so cannot record the same
// bytes; it only resumes them (above).  The platform table lists where.
TEST(SavedStatesFixture, RecordedAgainHereGiveTheSameBytesAndOutputs) {
    int compared = 0;
    for (const SavedStateRecord& r : Recorded) {
        const SavedStateRecord mine = recordSavedState(r.what);
        if (std::memcmp(mine.bytes.data() + 24, r.bytes.data() + 24, 24) != 0) {
            std::cout << "note: " << named(r.what) << ": this platform's coefficients differ from x86-64 glibc's; "
                      << "recorded again only where they agree\n";
            continue;
        }
        ++compared;
        EXPECT_EQ(std::memcmp(mine.bytes.data(), r.bytes.data(), TWOPOLE_SAVED_SIZE), 0) << named(r.what);
        EXPECT_EQ(mine.nextOutputs, r.nextOutputs) << named(r.what);
    }
    // Periods 20 and 48 have the same coefficients on every platform tested.
    EXPECT_GE(compared, 8);
}

}  // namespace
