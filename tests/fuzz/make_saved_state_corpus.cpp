// Writes the seed corpus of the saved-state fuzz target into the folder
// given (tests/fuzz/corpus/saved_state in the repository):
//
//   cmake --preset fuzz && cmake --build --preset fuzz --target make_saved_state_corpus
//   build/fuzz/bin/make_saved_state_corpus tests/fuzz/corpus/saved_state
//
// Each seed is a real state's saved bytes (both routines, both NaN policies,
// 0, 1, 2 and many samples, odd periods among them 0 and negative ones),
// followed by a script of steps in the layout of saved_state_script.hpp.
// Counts near the largest that a state holds cannot be reached by
// advancing, so those seeds are real states with the count written in;
// their scripts advance them on each entry point.  A few seeds are real
// states in layout version 1 (no checksum), which still load.  The refused
// seeds are a real state's bytes with one fault each (signed again where
// the fault is a field, so that the field is refused and not the
// checksum), a flipped bit, and wrong sizes.
#include "saved_state_script.hpp"

#include "stream/state/saved_state.hpp"
#include "twopole_stream.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace twopole_fuzz;
using Bytes = std::vector<unsigned char>;

const float Prices[] = {104.25f, 104.5f, 104.75f, 104.0f, 105.0f, 103.75f};
const float Gaps[] = {std::numeric_limits<float>::quiet_NaN(), 100.0f, 101.5f,
                      -std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 99.0f,
                      -std::numeric_limits<float>::infinity()};

// A fresh state advanced by `samples` prices.
TwoPoleState advancedState(std::int32_t routine, std::int32_t period, std::int32_t policy, int samples) {
    TwoPoleState state;
    if (TwoPoleStart(&state, routine, period, policy) != TWOPOLE_OK) std::abort();
    for (int i = 0; i < samples; ++i) {
        const float x = Prices[i % 6] + 0.125f * static_cast<float>(i % 17);
        float y;
        TwoPoleAdvance(&state, &x, 1, &y);
    }
    return state;
}

Bytes saved(const TwoPoleState& state) {
    Bytes bytes(TWOPOLE_SAVED_SIZE);
    TwoPoleSave(&state, bytes.data());
    return bytes;
}

Bytes savedState(std::int32_t routine, std::int32_t period, std::int32_t policy, int samples) {
    return saved(advancedState(routine, period, policy, samples));
}

void putChecksum(Bytes& bytes, std::uint32_t checksum) {
    for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<unsigned char>(checksum >> (8 * i));
}

Bytes signedAgain(Bytes bytes) {
    putChecksum(bytes, twopole::stream::savedChecksum(bytes.data()));
    return bytes;
}

// As modules before the checksum saved the same state.
Bytes asVersion1(Bytes bytes) {
    bytes[4] = 1;
    putChecksum(bytes, 0);
    return bytes;
}

// The script's steps, the inverse of readStep.
struct Script {
    Bytes bytes;
    Script& step(StepKind kind, unsigned char a, unsigned char b, const float* pattern, int length) {
        bytes.insert(bytes.end(), {static_cast<unsigned char>(kind), a, b, static_cast<unsigned char>(length - 1)});
        for (int i = 0; i < length; ++i) {
            std::uint32_t bits;
            std::memcpy(&bits, &pattern[i], sizeof bits);
            for (int j = 0; j < 4; ++j) bytes.push_back(static_cast<unsigned char>(bits >> (8 * j)));
        }
        return *this;
    }
    Script& advance(int count, const float* pattern, int length, unsigned char flags = 0) {
        return step(Advance, static_cast<unsigned char>(count), flags, pattern, length);
    }
    Script& peek(float x) { return step(Peek, 0, 0, &x, 1); }
    Script& live(int states, const float* pattern, int length, unsigned char flags = 0) {
        return step(ManyLive, static_cast<unsigned char>(states - 1), flags, pattern, length);
    }
    Script& block(int states, int count, const float* pattern, int length, unsigned char flags = 0) {
        return step(ManyBlock, static_cast<unsigned char>(states - 1),
                    static_cast<unsigned char>((count - 2) << 3 | flags), pattern, length);
    }
    Script& columns(int states, int count, const float* pattern, int length, unsigned char flags = 0) {
        return step(Columns, static_cast<unsigned char>(states - 1),
                    static_cast<unsigned char>((count - 1) << 3 | flags), pattern, length);
    }
};

void write(const std::string& folder, const std::string& name, Bytes bytes, const Script& script = {}) {
    bytes.insert(bytes.end(), script.bytes.begin(), script.bytes.end());
    const std::string path = folder + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "make_saved_state_corpus: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_saved_state_corpus FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    constexpr std::int32_t H = TWOPOLE_HIGHPASS, S = TWOPOLE_SUPER_SMOOTHER;
    constexpr std::int32_t Propagate = TWOPOLE_NAN_PROPAGATE, Skip = TWOPOLE_NAN_SKIP;

    // Real states, each with a script that takes it through the seeds and on.
    write(folder, "super-smoother-20-propagate-0-samples", savedState(S, 20, Propagate, 0),
          Script{}.advance(5, Prices, 6).block(8, 12, Prices, 6).peek(104.5f));
    write(folder, "highpass-48-skip-1-sample", savedState(H, 48, Skip, 1),
          Script{}.live(9, Gaps, 7).advance(9, Gaps, 7, InPlace).block(17, 20, Gaps, 7, MixRoutines));
    write(folder, "super-smoother-20-skip-2-samples", savedState(S, 20, Skip, 2),
          Script{}.columns(12, 6, Gaps, 7).block(20, 9, Gaps, 5, SharedRow));
    write(folder, "highpass-20-propagate-500-samples", savedState(H, 20, Propagate, 500),
          Script{}.block(33, 30, Prices, 6, SharedRow | MixRoutines).live(40, Prices, 6, MixRoutines));
    write(folder, "super-smoother-2599-propagate-50-samples", savedState(S, 2599, Propagate, 50),
          Script{}.block(16, 40, Prices, 4, InPlace).columns(5, 3, Prices, 2, InPlace));
    write(folder, "super-smoother-0-propagate-3-samples", savedState(S, 0, Propagate, 3),
          Script{}.advance(7, Prices, 6).live(4, Prices, 3));
    write(folder, "highpass-0-skip-7-samples", savedState(H, 0, Skip, 7), Script{}.block(6, 10, Gaps, 7));
    write(folder, "highpass-minus-7-propagate-9-samples", savedState(H, -7, Propagate, 9),
          Script{}.block(10, 12, Prices, 6, MixRoutines));
    write(folder, "super-smoother-minus-2147483648-skip-2-samples", savedState(S, INT32_MIN, Skip, 2),
          Script{}.advance(4, Gaps, 7).columns(3, 4, Gaps, 7));
    write(folder, "highpass-1-propagate-2-samples", savedState(H, 1, Propagate, 2), Script{}.live(3, Prices, 6));
    write(folder, "super-smoother-3-skip-64-samples", savedState(S, 3, Skip, 64),
          Script{}.block(24, 8, Gaps, 6, SharedRow));
    write(folder, "highpass-2147483647-propagate-12-samples", savedState(H, INT32_MAX, Propagate, 12));

    // Counts at and near the largest a state holds, advanced on each entry
    // point: the count must stop there, and the state still load.
    const std::int64_t Largest = TWOPOLE_SAMPLES_MAX;
    struct NearLargest {
        const char* name;
        std::int32_t routine, policy;
        std::int64_t samples;
        Script script;
    };
    const NearLargest near[] = {
        {"near-largest-count-advance", S, Propagate, Largest - 1, Script{}.advance(8, Prices, 6)},
        {"near-largest-count-peek", H, Skip, Largest, Script{}.peek(104.0f).peek(105.0f)},
        {"near-largest-count-many-live", H, Propagate, Largest, Script{}.live(16, Prices, 6)},
        {"near-largest-count-many-block", S, Skip, Largest - 3, Script{}.block(20, 10, Prices, 6)},
        {"near-largest-count-columns", H, Skip, Largest - 2, Script{}.columns(9, 4, Prices, 6)},
        {"count-two-to-the-53", S, Propagate, std::int64_t{1} << 53,
         Script{}.block(8, 12, Prices, 6, SharedRow).advance(3, Prices, 6)},
    };
    for (const NearLargest& n : near) {
        TwoPoleState state = advancedState(n.routine, 20, n.policy, 40);
        state.samples = n.samples;
        write(folder, n.name, saved(state), n.script);
    }

    // Version 1: no checksum, the fields alone.
    write(folder, "version-1-super-smoother-20-skip-1-sample", asVersion1(savedState(S, 20, Skip, 1)),
          Script{}.advance(6, Gaps, 7).block(9, 12, Gaps, 7, MixRoutines));
    write(folder, "version-1-highpass-48-propagate-50-samples", asVersion1(savedState(H, 48, Propagate, 50)),
          Script{}.columns(7, 5, Prices, 6).peek(104.5f));

    // Refused: one fault each in a real state's bytes, and wrong sizes.
    const Bytes good = savedState(S, 20, Propagate, 50);
    struct Fault {
        const char* name;
        std::size_t offset;
        unsigned char value;
    };
    const Fault faults[] = {
        {"refused-tag", 0, 'X'},     {"refused-version-3", 4, 3},    {"refused-routine-0", 6, 0},
        {"refused-routine-3", 6, 3}, {"refused-policy-2", 7, 2},     {"refused-negative-count", 23, 0x80},
    };
    for (const Fault& f : faults) {
        Bytes bytes = good;
        bytes[f.offset] = f.value;
        write(folder, f.name, f.offset < 6 ? bytes : signedAgain(bytes), Script{}.advance(3, Prices, 6));
    }
    Bytes flipped = good;
    flipped[40] ^= 0x10;
    write(folder, "refused-checksum", flipped, Script{}.advance(3, Prices, 6));
    Bytes zeroField = asVersion1(good);
    zeroField[13] = 1;
    write(folder, "refused-version-1-zero-field", zeroField, Script{}.advance(3, Prices, 6));
    TwoPoleState infiniteGain = advancedState(H, 20, Propagate, 9);
    infiniteGain.gain = std::numeric_limits<double>::infinity();
    write(folder, "refused-infinite-gain", saved(infiniteGain), Script{}.advance(3, Prices, 6));
    TwoPoleState seedless = advancedState(S, 20, Skip, 1);
    seedless.previousOutput = 0.0f;
    write(folder, "refused-version-1-one-sample-history", asVersion1(saved(seedless)), Script{}.advance(3, Prices, 6));
    write(folder, "refused-63-bytes", Bytes(good.begin(), good.end() - 1));
    write(folder, "refused-65-bytes", [&] {
        Bytes longer = good;
        longer.push_back(0);
        return longer;
    }());
    return 0;
}
