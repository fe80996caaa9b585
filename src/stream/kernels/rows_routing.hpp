// The grouping and the per-call routing of TwoPoleAdvanceMany (rows: each
// state's samples contiguous), for one instruction set: the seeds go the
// scalar way, the states wait in one bucket per routine and policy, and each
// full bucket runs as a group of the block kernel (a sweep, where every
// state reads one row, as its own case).  The count 1 goes to the live
// kernel.
#pragma once

#include "stream/kernels/block_kernel.hpp"
#include "stream/kernels/kernel_basics.hpp"
#include "stream/kernels/live_kernel.hpp"
#include "stream/kernels/row_tiles.hpp"
#include "stream/state/state.hpp"
#include "twopole_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace twopole::stream {
namespace TWOPOLE_LANE_NAMESPACE {

// Below this many samples after the seeds, a state goes the scalar way: the
// transposes that feed the lanes do not pay for themselves.
inline constexpr std::int32_t MinimumLaneSteps = 4;

// Whether two states hold the same last two inputs, bit for bit.
inline bool sameInputHistory(const TwoPoleState& a, const TwoPoleState& b) noexcept {
    std::uint32_t x[2], y[2];
    std::memcpy(&x[0], &a.lastInput, sizeof x[0]);
    std::memcpy(&x[1], &a.inputBefore, sizeof x[1]);
    std::memcpy(&y[0], &b.lastInput, sizeof y[0]);
    std::memcpy(&y[1], &b.inputBefore, sizeof y[1]);
    return x[0] == y[0] && x[1] == y[1];
}

// A state's seeds, as advanceThroughSeeds takes them.  Most states of a
// call are either past their seeds or fresh with two samples to seed from
// that they do not skip; those take them here, inline: a sweep starts 64 or
// more fresh states, and the call and the shifts through the history that
// the second seed overwrites cost more than the rest of placing a state.
// The rest (a state loaded with one seed, a skipped NaN among the first two
// samples) take the one-state path.
inline std::int32_t takeSeeds(TwoPoleState& s, const float* input, std::int32_t count, float* output) noexcept {
    if (s.samples >= 2) return 0;
    if (s.samples != 0 || count < 2) return advanceThroughSeeds(s, input, count, output);
    // Both read before either is written: `output` may be `input`.
    std::uint32_t first, second;
    std::memcpy(&first, input, sizeof first);
    std::memcpy(&second, input + 1, sizeof second);
    if (runsSkip(s) && (isNanWord(first) || isNanWord(second))) return advanceThroughSeeds(s, input, count, output);
    // Highpass seeds with +0.0, SuperSmoother with the input's own bits.
    const std::uint32_t firstOut = runsHighpass(s) ? 0u : first, secondOut = runsHighpass(s) ? 0u : second;
    std::memcpy(&s.inputBefore, &first, sizeof first);
    std::memcpy(&s.lastInput, &second, sizeof second);
    std::memcpy(&s.olderOutput, &firstOut, sizeof firstOut);
    std::memcpy(&s.previousOutput, &secondOut, sizeof secondOut);
    std::memcpy(output, &firstOut, sizeof firstOut);
    std::memcpy(output + 1, &secondOut, sizeof secondOut);
    s.samples = 2;
    return 2;
}

// States waiting for a group: all of one routine and policy, each with the
// input offset where its seeds ended.
template <class L, int Chains>
struct Bucket {
    static constexpr int Size = Group<L, Chains>::Size;
    std::int32_t index[Size];
    std::int32_t offset[Size];
    int filled = 0;
    int capacity = Size;  // a group's states, Size or fewer (a sweep balanced)
    // In a sweep, the states of the bucket's kind still to be placed: each
    // group takes its even share of them, so 25 vectors in groups of at most
    // 8 go as 7, 6, 6 and 6.  -1 elsewhere.
    std::int32_t toCome = -1;

    void balance() noexcept {
        if (toCome >= 0) capacity = L::Width * balancedChains(toCome, L::Width, Chains);
    }
    // A sweep: `n` states of this kind will come.
    void expect(std::int32_t n) noexcept {
        toCome = n;
        balance();
    }
};

struct Rows {
    TwoPoleState* states;
    const float* input;
    std::ptrdiff_t inputStride;
    float* output;
    std::ptrdiff_t outputStride;
    std::int32_t count;

    const float* in(std::int32_t k) const noexcept { return input + k * inputStride; }
    float* out(std::int32_t k) const noexcept { return output + k * outputStride; }
};

// A sweep's last group is seldom full (100 periods fill six groups of 16 and
// four lanes of a seventh), and padding lanes cost as much as real ones: it
// runs in as few chains as hold its states.  The groups whose states each
// read their own row keep their full width, which keeps the code small.
template <class L, int Chains, bool Highpass, bool Skip, bool Merged, int Capacity>
void runSweep(int chains, const Group<L, Capacity>& g, std::int32_t steps) noexcept {
    if constexpr (Chains > 1) {
        if (chains < Chains) {
            runSweep<L, Chains - 1, Highpass, Skip, Merged>(chains, g, steps);
            return;
        }
    }
    runGroup<L, Chains, Highpass, Skip, true, true, Capacity, Merged>(g, steps);
}

template <class L, int Chains, bool Highpass, bool Skip, bool Merged>
void runFilled(const Bucket<L, Chains>& b, const Group<L, Chains>& g, bool sharedInput, bool sharedHistory,
               std::int32_t steps) noexcept {
    if (sharedInput && sharedHistory)
        runSweep<L, Chains, Highpass, Skip, Merged>((b.filled + L::Width - 1) / L::Width, g, steps);
    else if (sharedInput)
        runGroup<L, Chains, Highpass, Skip, true, false, Chains, Merged>(g, steps);
    else {
        if constexpr (TurnsTiles<L>) {
            runThroughTiles<L, Chains, Highpass, Skip, Group<L, Chains>::Size>(g.states, g.input, g.output, steps);
            return;
        }
        if constexpr (requires { L::HasSmootherTiles; }) {
            if constexpr (!Highpass && !Skip && Merged)
                if (b.filled == Group<L, Chains>::Size &&
                    L::template smootherTiles<Chains>(g.states, g.input, g.output, steps))
                    return;
        }
        runGroup<L, Chains, Highpass, Skip, false, false, Chains, Merged>(g, steps);
    }
}

template <class L, int Chains, bool Highpass, bool Skip>
void flush(Bucket<L, Chains>& b, const Rows& rows) noexcept {
    if (b.filled == 0) return;
    std::int32_t steps = rows.count;
    for (int m = 0; m < b.filled; ++m) steps = smaller(steps, rows.count - b.offset[m]);

    // Padding lanes repeat the first state on a copy, reading its row and
    // writing nowhere.
    TwoPoleState padding = rows.states[b.index[0]];
    Group<L, Chains> g;
    for (int m = 0; m < Group<L, Chains>::Size; ++m) {
        const bool real = m < b.filled;
        const std::int32_t k = b.index[real ? m : 0];
        const std::int32_t offset = b.offset[real ? m : 0];
        g.states[m] = real ? &rows.states[k] : &padding;
        g.input[m] = rows.in(k) + offset;
        g.output[m] = real ? rows.out(k) + offset : nullptr;
    }
    bool sharedInput = true, sharedHistory = true;
    for (int m = 1; m < Group<L, Chains>::Size; ++m) {
        sharedInput = sharedInput && g.input[m] == g.input[0];
        sharedHistory = sharedHistory && sameInputHistory(*g.states[m], *g.states[0]);
    }
    // A sweep's padding lanes run the first state's copy on the first
    // state's row, so their outputs are its own, bit for bit: they write
    // them there again, and the sweep's turns store every row untested.
    if (sharedInput && sharedHistory)
        for (int m = b.filled; m < Group<L, Chains>::Size; ++m) g.output[m] = g.output[0];
    bool merges = !Highpass;
    for (int m = 0; m < b.filled && merges; ++m) merges = gainMergesWithHalf(g.states[m]->gain);
    if constexpr (Highpass) {
        runFilled<L, Chains, true, Skip, false>(b, g, sharedInput, sharedHistory, steps);
    } else {
        if (merges) runFilled<L, Chains, false, Skip, true>(b, g, sharedInput, sharedHistory, steps);
        else runFilled<L, Chains, false, Skip, false>(b, g, sharedInput, sharedHistory, steps);
    }

    for (int m = 0; m < b.filled; ++m) {
        const std::int32_t k = b.index[m];
        // Most groups take every sample: a call for none would still cost a
        // few cycles a state, and a group holds up to 64.
        const std::int32_t done = b.offset[m] + steps;
        if (done < rows.count) advance(rows.states[k], rows.in(k) + done, rows.count - done, rows.out(k) + done);
    }
    b.filled = 0;
}

// Adds state k (its seeds ended at `seeded`) to its bucket, and runs the
// bucket once it holds a whole group.
template <class L, int Chains, bool Highpass, bool Skip>
void place(Bucket<L, Chains>& b, std::int32_t k, std::int32_t seeded, const Rows& rows) noexcept {
    b.index[b.filled] = k;
    b.offset[b.filled] = seeded;
    if (b.toCome > 0) --b.toCome;
    if (++b.filled == b.capacity) {
        flush<L, Chains, Highpass, Skip>(b, rows);
        b.balance();
    }
}

// The number of interleaved chains is the routine's own: each routine keeps a
// different number of vectors live per chain, and the best count is the one
// whose chains still fit the registers.
template <class L, int HighpassChains, int SmootherChains>
void advanceManyIn(TwoPoleState* states, std::int32_t stateCount, const float* input,
                   std::ptrdiff_t inputStride, std::int32_t count, float* output,
                   std::ptrdiff_t outputStride) noexcept {
    if (stateCount <= 0 || count <= 0) return;
    const Rows rows{states, input, inputStride, output, outputStride, count};
    if (count == 1) {
        advanceEachByOneIn<L>(states, stateCount, input, inputStride, output, outputStride);
        return;
    }
    if (count < MinimumLaneSteps) {
        for (std::int32_t k = 0; k < stateCount; ++k) advance(states[k], rows.in(k), count, rows.out(k));
        return;
    }
    // One bucket per routine and policy.
    Bucket<L, HighpassChains> highpass, highpassSkip;
    Bucket<L, SmootherChains> smoother, smootherSkip;
    if (inputStride == 0) {
        // A sweep runs in as few chains as its states need, so its groups
        // can be balanced: counted by kind first (seeds aside, which change
        // only how many states are left for lanes).
        std::int32_t kinds[4] = {};
        for (std::int32_t k = 0; k < stateCount; ++k)
            ++kinds[(runsHighpass(states[k]) ? 2 : 0) + (runsSkip(states[k]) ? 1 : 0)];
        smoother.expect(kinds[0]);
        smootherSkip.expect(kinds[1]);
        highpass.expect(kinds[2]);
        highpassSkip.expect(kinds[3]);
    }
    for (std::int32_t k = 0; k < stateCount; ++k) {
        TwoPoleState& s = states[k];
        const std::int32_t seeded = takeSeeds(s, rows.in(k), count, rows.out(k));
        if (count - seeded < MinimumLaneSteps) {
            advance(s, rows.in(k) + seeded, count - seeded, rows.out(k) + seeded);
            continue;
        }
        if (runsHighpass(s)) {
            if (runsSkip(s)) place<L, HighpassChains, true, true>(highpassSkip, k, seeded, rows);
            else place<L, HighpassChains, true, false>(highpass, k, seeded, rows);
        } else {
            if (runsSkip(s)) place<L, SmootherChains, false, true>(smootherSkip, k, seeded, rows);
            else place<L, SmootherChains, false, false>(smoother, k, seeded, rows);
        }
    }
    flush<L, HighpassChains, true, true>(highpassSkip, rows);
    flush<L, HighpassChains, true, false>(highpass, rows);
    flush<L, SmootherChains, false, true>(smootherSkip, rows);
    flush<L, SmootherChains, false, false>(smoother, rows);
}

// In a sweep (input stride 0) the chains share the inputs and their
// history, so each keeps fewer vectors in registers and more of them fit:
// the sweep counts are their own.
template <class L, int HighpassChains, int SmootherChains, int HighpassSweepChains = HighpassChains,
          int SmootherSweepChains = SmootherChains>
void advanceManyWith(TwoPoleState* states, std::int32_t stateCount, const float* input,
                     std::ptrdiff_t inputStride, std::int32_t count, float* output,
                     std::ptrdiff_t outputStride) noexcept {
    if constexpr (HighpassSweepChains != HighpassChains || SmootherSweepChains != SmootherChains) {
        if (inputStride == 0) {
            advanceManyIn<L, HighpassSweepChains, SmootherSweepChains>(states, stateCount, input, inputStride,
                                                                       count, output, outputStride);
            return;
        }
    }
    advanceManyIn<L, HighpassChains, SmootherChains>(states, stateCount, input, inputStride, count, output,
                                                     outputStride);
}

}  // namespace TWOPOLE_LANE_NAMESPACE
}  // namespace twopole::stream
