// The saved bytes' checks: version 2's checksum catches every flipped bit,
// version 1 (no checksum) still loads, and both refuse what no state holds.
#include "saved_bytes.hpp"
#include "series.hpp"
#include "stream/dispatch/advance_many.hpp"
#include "stream/state/crc32c.hpp"
#include "stream_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace twopole_test;

TEST(Crc32c, GivesThePublishedValues) {
    // "123456789", then the iSCSI examples: 32 bytes of zeros, of ones, ascending, descending.
    std::vector<unsigned char> zeros(32, 0), ones(32, 0xFF), ascending(32), descending(32);
    for (int i = 0; i < 32; ++i) {
        ascending[i] = static_cast<unsigned char>(i);
        descending[i] = static_cast<unsigned char>(31 - i);
    }
    const unsigned char digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(twopole::stream::crc32c(digits, sizeof digits), 0xE3069283u);
    EXPECT_EQ(twopole::stream::crc32c(zeros.data(), 32), 0x8A9136AAu);
    EXPECT_EQ(twopole::stream::crc32c(ones.data(), 32), 0x62A8AB43u);
    EXPECT_EQ(twopole::stream::crc32c(ascending.data(), 32), 0x46DD794Eu);
    EXPECT_EQ(twopole::stream::crc32c(descending.data(), 32), 0x113FDB5Cu);
    // In pieces of every split, eight bytes a step or one.
    for (std::size_t split = 0; split <= 32; ++split) {
        const std::uint32_t head = twopole::stream::crc32cUpdate(twopole::stream::Crc32cInitial, ascending.data(), split);
        EXPECT_EQ(twopole::stream::crc32cUpdate(head, ascending.data() + split, 32 - split) ^ twopole::stream::Crc32cFinal,
                  0x46DD794Eu)
            << split;
    }
}

TEST(Crc32c, OfSavedBytesCoversAllButItsOwnFourInOrder) {
    // Computed in two chains and joined; the same as the one chain over the
    // sixty bytes, for bytes of every kind.
    std::uint32_t seed = 1;
    for (int trial = 0; trial < 200; ++trial) {
        SavedBytes bytes;
        for (unsigned char& b : bytes) {
            seed = seed * 1664525u + 1013904223u;
            b = trial < 2 ? static_cast<unsigned char>(trial * 0xFF) : static_cast<unsigned char>(seed >> 24);
        }
        unsigned char covered[60];
        std::memcpy(covered, bytes.data(), 12);
        std::memcpy(covered + 12, bytes.data() + 16, 48);
        EXPECT_EQ(twopole::stream::savedChecksum(bytes.data()), twopole::stream::crc32c(covered, sizeof covered)) << trial;
    }
}

// States of both routines and policies, fresh, after one seed, after both
// and well on, at an ordinary period, at period 0 and at a negative one.
struct Made {
    std::string what;
    TwoPoleState state;
};

std::vector<Made> madeStates() {
    std::vector<Made> made;
    const std::vector<float> input = randomWalk(60, 12);
    for (Filter filter : {Filter::Highpass, Filter::SuperSmoother})
        for (std::int32_t policy : {TWOPOLE_NAN_PROPAGATE, TWOPOLE_NAN_SKIP})
            for (std::int32_t period : {20, 0, -7})
                for (std::int32_t samples : {0, 1, 2, 50}) {
                    TwoPoleState state = started(filter, period, policy);
                    std::vector<float> output(static_cast<std::size_t>(samples));
                    TwoPoleAdvance(&state, input.data(), samples, output.data());
                    std::ostringstream what;
                    what << filter << "(" << period << "), policy " << policy << ", " << samples << " samples";
                    made.push_back({what.str(), state});
                }
    return made;
}

// What a refused load must leave: bytes that no load writes.
TwoPoleState untouched() {
    TwoPoleState state;
    std::memset(&state, 0xA5, sizeof state);
    return state;
}

int loadInto(TwoPoleState& state, const SavedBytes& bytes) { return TwoPoleLoad(&state, bytes.data(), bytes.size()); }

TEST(SavedBytes, EveryFlippedBitOfAVersion2StateIsRefusedAsWhatItDamaged) {
    for (const Made& m : madeStates()) {
        const SavedBytes good = savedBytesOf(m.state);
        for (std::size_t bit = 0; bit < 8 * TWOPOLE_SAVED_SIZE; ++bit) {
            SavedBytes bytes = good;
            bytes[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
            const std::size_t at = bit / 8;
            const int expected = at < 4 ? TWOPOLE_ERROR_SAVED_TAG
                                 : at < 6 ? TWOPOLE_ERROR_SAVED_VERSION
                                          : TWOPOLE_ERROR_SAVED_CHECKSUM;
            TwoPoleState state = untouched();
            ASSERT_EQ(loadInto(state, bytes), expected) << m.what << ", bit " << bit % 8 << " of byte " << at;
            ASSERT_TRUE(sameBits(state, untouched())) << m.what << ", bit " << bit;
        }
    }
}

TEST(SavedBytes, EveryStateRoundTripsThroughItsBytes) {
    for (const Made& m : madeStates()) {
        const SavedBytes bytes = savedBytesOf(m.state);
        EXPECT_EQ(bytes[4], TWOPOLE_SAVED_VERSION);
        for (const SavedBytes& offered : {bytes, asVersion1(bytes)}) {
            TwoPoleState loaded = untouched();
            ASSERT_EQ(loadInto(loaded, offered), TWOPOLE_OK) << m.what << ", version " << int{offered[4]};
            EXPECT_TRUE(sameBits(loaded, m.state)) << m.what;
            EXPECT_TRUE(savedBytesOf(loaded) == bytes) << m.what << ": saved again otherwise";
        }
    }
}

// A version-1 state has no checksum; what its fields give away is refused.
// A flipped bit of the gain always shows (the gain is the routine's sums of
// the feedbacks), and so does one of the history before the seeds, but for
// the first seed itself under Highpass, which may be any value.
TEST(SavedBytes, Version1FlipsThatTheFieldsGiveAwayAreRefused) {
    for (const Made& m : madeStates()) {
        const SavedBytes good = asVersion1(savedBytesOf(m.state));
        for (std::size_t bit = 0; bit < 8 * TWOPOLE_SAVED_SIZE; ++bit) {
            const std::size_t at = bit / 8;
            const bool gain = at >= 24 && at < 32 && m.state.period != 0;
            const bool feedback2Sign = bit == 8 * 47 + 7;
            const bool earlyHistory = at >= 48 && m.state.samples < 2 &&
                                      !(m.state.samples == 1 && m.state.routine == TWOPOLE_HIGHPASS && at >= 56 && at < 60);
            if (!gain && !feedback2Sign && !earlyHistory) continue;
            SavedBytes bytes = good;
            bytes[at] ^= static_cast<unsigned char>(1u << (bit % 8));
            TwoPoleState state = untouched();
            EXPECT_EQ(loadInto(state, bytes), TWOPOLE_ERROR_SAVED_FIELD) << m.what << ", bit " << bit % 8 << " of byte " << at;
        }
    }
}


TEST(SavedBytes, CorruptBytesAreRefusedAndTheStateKeepsItsBytes) {
    const SavedBytes good = savedBytesOf([] {
        TwoPoleState s = started(Filter::SuperSmoother, 20);
        const std::vector<float> input = randomWalk(50, 3);
        std::vector<float> output(50);
        TwoPoleAdvance(&s, input.data(), 50, output.data());
        return s;
    }());
    struct Corruption {
        const char* what;
        std::size_t size, offset;
        unsigned char value;
        int status;
    };
    // Each fault both in version 1 and in version 2 signed again, so that the
    // field is refused and not the checksum.
    const Corruption cases[] = {
        {"truncated", TWOPOLE_SAVED_SIZE - 1, 0, good[0], TWOPOLE_ERROR_SAVED_SIZE},
        {"empty", 0, 0, good[0], TWOPOLE_ERROR_SAVED_SIZE},
        {"too long", TWOPOLE_SAVED_SIZE + 1, 0, good[0], TWOPOLE_ERROR_SAVED_SIZE},
        {"wrong tag", TWOPOLE_SAVED_SIZE, 0, 'X', TWOPOLE_ERROR_SAVED_TAG},
        {"version 0", TWOPOLE_SAVED_SIZE, 4, 0, TWOPOLE_ERROR_SAVED_VERSION},
        {"version 3", TWOPOLE_SAVED_SIZE, 4, 3, TWOPOLE_ERROR_SAVED_VERSION},
        {"version in the high byte", TWOPOLE_SAVED_SIZE, 5, 1, TWOPOLE_ERROR_SAVED_VERSION},
        {"routine 0", TWOPOLE_SAVED_SIZE, 6, 0, TWOPOLE_ERROR_ROUTINE},
        {"routine 3", TWOPOLE_SAVED_SIZE, 6, 3, TWOPOLE_ERROR_ROUTINE},
        {"policy 2", TWOPOLE_SAVED_SIZE, 7, 2, TWOPOLE_ERROR_NAN_POLICY},
        {"negative sample count", TWOPOLE_SAVED_SIZE, 23, 0x80, TWOPOLE_ERROR_SAVED_FIELD},
    };
    for (int version : {1, 2})
        for (const Corruption& c : cases) {
            SavedBytes changed = version == 1 ? asVersion1(good) : good;
            changed[c.offset] = c.value;
            if (version == 2 && c.offset >= 6) changed = signedAgain(changed);
            std::array<unsigned char, TWOPOLE_SAVED_SIZE + 1> bytes{};
            std::memcpy(bytes.data(), changed.data(), changed.size());
            TwoPoleState state = untouched();
            EXPECT_EQ(TwoPoleLoad(&state, bytes.data(), c.size), c.status) << c.what << ", version " << version;
            EXPECT_TRUE(sameBits(state, untouched())) << c.what;
        }

    // Version 1's zero field is version 2's checksum.
    SavedBytes notZero = asVersion1(good);
    notZero[13] = 1;
    SavedBytes unsigned2 = good;
    unsigned2[6] = 1;  // the other routine, the checksum left as it was
    SavedBytes version1As2 = asVersion1(good);
    version1As2[4] = 2;  // no checksum where one belongs
    const std::pair<const char*, SavedBytes> damaged[] = {
        {"version 1, zero field not zero", notZero}, {"version 2, changed, not signed again", unsigned2},
        {"version 2 with zero for its checksum", version1As2}};
    const int statuses[] = {TWOPOLE_ERROR_SAVED_FIELD, TWOPOLE_ERROR_SAVED_CHECKSUM, TWOPOLE_ERROR_SAVED_CHECKSUM};
    for (std::size_t k = 0; k < std::size(damaged); ++k) {
        TwoPoleState state = untouched();
        EXPECT_EQ(loadInto(state, damaged[k].second), statuses[k]) << damaged[k].first;
        EXPECT_TRUE(sameBits(state, untouched())) << damaged[k].first;
    }
}

// Fields written by hand that no state started and advanced here holds, on
// any platform: refused in version 1 and in version 2 alike (TwoPoleSave
// signs whatever it is given).
TEST(SavedBytes, FieldsThatNoStateHoldsAreRefusedInBothVersions) {
    const auto after = [](Filter filter, std::int32_t period, std::int32_t samples) {
        TwoPoleState s = started(filter, period);
        const std::vector<float> input = randomWalk(8, 5);
        float output[8];
        TwoPoleAdvance(&s, input.data(), samples, output);
        return s;
    };
    using Change = void (*)(TwoPoleState&);
    struct Case {
        const char* what;
        TwoPoleState state;
        Change change;
    };
    const Case cases[] = {
        {"infinite gain", after(Filter::Highpass, 20, 5), [](TwoPoleState& s) { s.gain = std::numeric_limits<double>::infinity(); }},
        {"NaN feedback1", after(Filter::SuperSmoother, 20, 5), [](TwoPoleState& s) { s.feedback1 = std::numeric_limits<double>::quiet_NaN(); }},
        {"infinite feedback2", after(Filter::SuperSmoother, -3, 5), [](TwoPoleState& s) { s.feedback2 = -std::numeric_limits<double>::infinity(); }},
        {"positive feedback2", after(Filter::Highpass, 48, 5), [](TwoPoleState& s) { s.feedback2 = -s.feedback2; }},
        {"a gain one unit off", after(Filter::SuperSmoother, 48, 5),
         [](TwoPoleState& s) { s.gain = std::nextafter(s.gain, 1.0); }},
        {"the other routine's gain", after(Filter::Highpass, 20, 5),
         [](TwoPoleState& s) { s.gain = started(Filter::SuperSmoother, 20).gain; }},
        {"period 0 with finite coefficients", after(Filter::Highpass, 20, 5), [](TwoPoleState& s) { s.period = 0; }},
        {"period 20 with period 0's coefficients", after(Filter::SuperSmoother, 0, 5),
         [](TwoPoleState& s) { s.period = 20; }},
        {"period 0 with a finite feedback1", after(Filter::SuperSmoother, 0, 5),
         [](TwoPoleState& s) { s.feedback1 = 1.0; }},
        {"no samples, a last input", after(Filter::SuperSmoother, 20, 0), [](TwoPoleState& s) { s.lastInput = 100.0f; }},
        {"no samples, -0.0 as the previous output", after(Filter::Highpass, 20, 0),
         [](TwoPoleState& s) { s.previousOutput = -0.0f; }},
        {"one sample, an older output", after(Filter::Highpass, 20, 1), [](TwoPoleState& s) { s.olderOutput = 1.0f; }},
        {"one sample, an input before it", after(Filter::SuperSmoother, 20, 1),
         [](TwoPoleState& s) { s.inputBefore = 99.0f; }},
        {"one Highpass sample, an output that is not +0.0", after(Filter::Highpass, 20, 1),
         [](TwoPoleState& s) { s.previousOutput = s.lastInput; }},
        {"one SuperSmoother sample, an output that is not the seed", after(Filter::SuperSmoother, 20, 1),
         [](TwoPoleState& s) { s.previousOutput = 0.0f; }},
        {"a count of 1 after both seeds", after(Filter::SuperSmoother, 20, 2), [](TwoPoleState& s) { s.samples = 1; }},
        {"a count of 0 after a seed", after(Filter::Highpass, 20, 1), [](TwoPoleState& s) { s.samples = 0; }},
    };
    for (const Case& c : cases) {
        TwoPoleState changed = c.state;
        c.change(changed);
        const SavedBytes bytes = savedBytesOf(changed);
        for (const SavedBytes& offered : {bytes, asVersion1(bytes)}) {
            TwoPoleState state = untouched();
            EXPECT_EQ(loadInto(state, offered), TWOPOLE_ERROR_SAVED_FIELD) << c.what << ", version " << int{offered[4]};
            EXPECT_TRUE(sameBits(state, untouched())) << c.what;
        }
        TwoPoleState unchanged = untouched();
        EXPECT_EQ(loadInto(unchanged, savedBytesOf(c.state)), TWOPOLE_OK) << c.what << ", before the change";
    }
}

// The checks hold for every state that any entry point makes, on every SIMD
// path this build runs: seeds of every kind (a signalling NaN, -0.0,
// infinities; NaNs skipped before them), one row at a time or several, in
// groups of chains and in a wide panel row by row.
TEST(SavedBytes, StatesThatEveryPathMakesLoadAgain) {
    const float inf = std::numeric_limits<float>::infinity();
    const float seeds[] = {SignallingNaN, -0.0f, inf, -inf, NegativeQuietNaN, 101.25f, 0x1p-149f};
    constexpr std::int32_t n = 300;  // enough for the row-by-row panel
    for (Filter filter : {Filter::Highpass, Filter::SuperSmoother})
        for (std::int32_t policy : {TWOPOLE_NAN_PROPAGATE, TWOPOLE_NAN_SKIP})
            for (std::int32_t count : {1, 2, 3}) {
                std::vector<TwoPoleState> fresh(n, started(filter, 20, policy));
                std::vector<float> rows(static_cast<std::size_t>(n) * count);
                for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = seeds[(i * 5 + i / 7) % std::size(seeds)];
                std::vector<float> output(rows.size());
                for (twopole::stream::VectorPath path : twopole::stream::AllPaths) {
                    const twopole::stream::PathKernels* kernels = twopole::stream::kernelsFor(path);
                    if (kernels == nullptr) continue;
                    for (bool columns : {false, true}) {
                        std::vector<TwoPoleState> states = fresh;
                        if (columns)
                            kernels->columns(states.data(), n, rows.data(), n, count, output.data(), n);
                        else
                            kernels->rows(states.data(), n, rows.data(), count, count, output.data(), count);
                        for (std::int32_t k = 0; k < n; ++k) {
                            TwoPoleState again = untouched();
                            ASSERT_EQ(loadInto(again, savedBytesOf(states[k])), TWOPOLE_OK)
                                << filter << ", policy " << policy << ", " << count << " rows, state " << k << ", "
                                << twopole::stream::pathName(path) << (columns ? " columns" : " rows");
                        }
                    }
                }
            }
}

}  // namespace
