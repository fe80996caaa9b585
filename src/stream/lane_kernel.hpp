// The many-states driver, written once over a lane type (lanes_*.hpp).
//
// States advance in groups of Lanes::Width * Chains: each vector lane
// carries one state, and Chains independent vectors are interleaved so that
// the recursion's latency (one step waits for the one before it) is hidden
// behind the other chains.  Every lane runs the step of step.hpp, the same
// IEEE operations in the same order as the scalar path, so each state's
// outputs are bit for bit those of advancing it alone.
//
// A group needs states of one routine and one NaN policy that have taken
// their seeds; the seeds, and the few samples a group does not cover, go
// through the scalar path of state.cpp.
//
// Each instruction set's translation unit compiles this file for its own
// lane type, in a namespace of its own.  Its functions call no inline
// function that another translation unit also emits: the linker keeps one
// copy of such a function, and a copy compiled for AVX2 must never stand in
// for the code that a processor without AVX2 runs.  (The scalar path it
// calls, in state.cpp, is compiled once, for the baseline.)
#pragma once

#include "twopole_stream.h"

#include "sample_count.hpp"
#include "state.hpp"
#include "step.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace twopole::stream {
namespace TWOPOLE_LANE_NAMESPACE {

inline bool runsHighpass(const TwoPoleState& s) noexcept { return s.routine == TWOPOLE_HIGHPASS; }
inline bool runsSkip(const TwoPoleState& s) noexcept { return s.nanPolicy == TWOPOLE_NAN_SKIP; }
inline std::int32_t smaller(std::int32_t a, std::int32_t b) noexcept { return a < b ? a : b; }

// Below this many samples after the seeds, a state goes the scalar way: the
// transposes that feed the lanes do not pay for themselves.
inline constexpr std::int32_t MinimumLaneSteps = 4;

template <class L, int Chains>
struct Group {
    static constexpr int Width = L::Width;
    static constexpr int Size = Width * Chains;
    TwoPoleState* states[Size];
    const float* input[Size];
    float* output[Size];  // null for a padding lane, whose outputs are dropped
};

// SharedInput: every lane reads the same row at the same place (a period
// sweep), so each sample is loaded once and broadcast to all lanes, instead
// of being gathered from each lane's row.  SharedTerm: the lanes also start
// from the same two inputs (a sweep of fresh filters), so they keep the same
// input history throughout, and the part of the input term that does not
// involve the gain is the same value in every lane: it is formed once a
// sample, in chain 0's history, and each chain only scales it by its gains.
// Those are the very operations on the very values that each lane would
// have performed, so the bits are the same, and each chain is spared the
// term's conversion and its first additions.
template <class L, int Chains, bool Highpass, bool Skip, bool SharedInput, bool SharedTerm, int Capacity>
void runGroup(const Group<L, Capacity>& g, std::int32_t steps) noexcept {
    static_assert(Chains <= Capacity);
    static_assert(SharedInput || !SharedTerm);
    using D = typename L::Double;
    using F = typename L::Float;
    constexpr int W = L::Width;
    D gain[Chains], feedback1[Chains], feedback2[Chains], previous[Chains], older[Chains];
    D last[Chains], before[Chains], taken[Chains];  // Highpass's inputs, widened; samples taken
    F lastFloat[Chains], beforeFloat[Chains];        // the same inputs as binary32
    F readLast[Chains], readBefore[Chains];          // the last two inputs read
    for (int j = 0; j < Chains; ++j) {
        TwoPoleState* const* s = g.states + j * W;
        gain[j] = L::gather(s, &TwoPoleState::gain);
        feedback1[j] = L::gather(s, &TwoPoleState::feedback1);
        feedback2[j] = L::gather(s, &TwoPoleState::feedback2);
        previous[j] = widen(L::gather(s, &TwoPoleState::previousOutput));
        older[j] = widen(L::gather(s, &TwoPoleState::olderOutput));
        lastFloat[j] = L::gather(s, &TwoPoleState::lastInput);
        beforeFloat[j] = L::gather(s, &TwoPoleState::inputBefore);
        readLast[j] = lastFloat[j];
        readBefore[j] = beforeFloat[j];
        last[j] = widen(lastFloat[j]);
        before[j] = widen(beforeFloat[j]);
        taken[j] = splat<D>(0.0);
    }

    // The gain-free part of the input term, from chain 0's history (used
    // only under SharedTerm).
    auto sharedPart = [&](F x) noexcept -> D {
        if constexpr (Highpass)
            return highpassSecondDifference(widen(x), last[0], before[0]);
        else
            return superSmootherPairSum(x, lastFloat[0]);
    };

    // One step of chain j on the inputs x of its lanes, returning the outputs.
    // Under SharedTerm, `shared` is sharedPart(x), and chain 0 alone keeps
    // the input history.
    auto step = [&](int j, F x, D shared) noexcept -> F {
        D term;
        if constexpr (SharedTerm)
            term = Highpass ? highpassScaled(shared, gain[j]) : superSmootherScaled(shared, gain[j]);
        else if constexpr (Highpass)
            term = highpassInputTerm(widen(x), last[j], before[j], gain[j]);
        else
            term = superSmootherInputTerm(x, lastFloat[j], gain[j]);
        const bool keepsHistory = !SharedTerm || j == 0;
        const F stored = feedThroughPoles(term, previous[j], older[j], feedback1[j], feedback2[j]);
        if constexpr (Skip) {
            // A NaN lane passes its input through and keeps its history.
            const auto missing = L::nanMask(x);
            older[j] = L::select(missing, older[j], previous[j]);
            previous[j] = L::select(missing, previous[j], widen(stored));
            if (keepsHistory) {
                if constexpr (Highpass) {
                    before[j] = L::select(missing, before[j], last[j]);
                    last[j] = L::select(missing, last[j], widen(x));
                } else {
                    beforeFloat[j] = L::select(missing, beforeFloat[j], lastFloat[j]);
                    lastFloat[j] = L::select(missing, lastFloat[j], x);
                }
            }
            taken[j] = taken[j] + L::countTaken(missing);
            return L::select(missing, x, stored);
        } else {
            older[j] = previous[j];
            previous[j] = widen(stored);
            if (keepsHistory) {
                if constexpr (Highpass) {
                    before[j] = last[j];
                    last[j] = widen(x);
                } else {
                    lastFloat[j] = x;
                }
            }
            return stored;
        }
    };

    // Under propagate, the binary32 inputs handed back to the states are the
    // last two read, kept as read; they are taken from the last blocks only.
    auto keepInputs = [&](int j, F x) noexcept {
        if constexpr (!Skip) {
            readBefore[j] = readLast[j];
            readLast[j] = x;
        }
    };
    std::int32_t t = 0;
    for (; t + 4 <= steps; t += 4) {
        F x[SharedInput ? 1 : Chains][4], y[Chains][4];
        if constexpr (SharedInput)
            L::loadBroadcast(g.input[0], t, x[0]);
        else
            for (int j = 0; j < Chains; ++j) L::loadBlock(g.input + j * W, t, x[j]);
        for (int k = 0; k < 4; ++k) {
            const D shared = SharedTerm ? sharedPart(x[0][k]) : D{};
            for (int j = 0; j < Chains; ++j) y[j][k] = step(j, x[SharedInput ? 0 : j][k], shared);
        }
        for (int j = 0; j < Chains; ++j) L::storeBlock(g.output + j * W, t, y[j]);
        if (t + 8 > steps)  // the last whole block
            for (int j = 0; j < Chains; ++j) {
                keepInputs(j, x[SharedInput ? 0 : j][2]);
                keepInputs(j, x[SharedInput ? 0 : j][3]);
            }
    }
    for (; t < steps; ++t) {
        const F column = SharedInput ? L::broadcastColumn(g.input[0], t) : F{};
        const D shared = SharedTerm ? sharedPart(column) : D{};
        for (int j = 0; j < Chains; ++j) {
            const F x = SharedInput ? column : L::loadColumn(g.input + j * W, t);
            L::storeColumn(g.output + j * W, t, step(j, x, shared));
            keepInputs(j, x);
        }
    }

    for (int j = 0; j < Chains; ++j) {
        TwoPoleState* const* s = g.states + j * W;
        const int history = SharedTerm ? 0 : j;  // the chain that kept the input history
        // The history goes back as binary32: the outputs are exactly the
        // widened stored values, and the inputs are kept as read (under
        // propagate a signalling NaN input stays one, as in the scalar path;
        // under skip no NaN enters the history).
        L::scatter(s, &TwoPoleState::previousOutput, narrow(previous[j]));
        L::scatter(s, &TwoPoleState::olderOutput, narrow(older[j]));
        if constexpr (!Skip) {
            L::scatter(s, &TwoPoleState::lastInput, readLast[j]);
            L::scatter(s, &TwoPoleState::inputBefore, readBefore[j]);
        } else if constexpr (Highpass) {
            L::scatter(s, &TwoPoleState::lastInput, narrow(last[history]));
            L::scatter(s, &TwoPoleState::inputBefore, narrow(before[history]));
        } else {
            L::scatter(s, &TwoPoleState::lastInput, lastFloat[history]);
            L::scatter(s, &TwoPoleState::inputBefore, beforeFloat[history]);
        }
        if constexpr (Skip)
            L::addSamples(s, taken[j]);
        else
            L::addSamples(s, splat<D>(static_cast<double>(steps)));
    }
}

// Whether two states hold the same last two inputs, bit for bit.
inline bool sameInputHistory(const TwoPoleState& a, const TwoPoleState& b) noexcept {
    std::uint32_t x[2], y[2];
    std::memcpy(&x[0], &a.lastInput, sizeof x[0]);
    std::memcpy(&x[1], &a.inputBefore, sizeof x[1]);
    std::memcpy(&y[0], &b.lastInput, sizeof y[0]);
    std::memcpy(&y[1], &b.inputBefore, sizeof y[1]);
    return x[0] == y[0] && x[1] == y[1];
}

// States waiting for a group: all of one routine and policy, each with the
// input offset where its seeds ended.
template <class L, int Chains>
struct Bucket {
    static constexpr int Size = Group<L, Chains>::Size;
    std::int32_t index[Size];
    std::int32_t offset[Size];
    int filled = 0;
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
template <class L, int Chains, bool Highpass, bool Skip, int Capacity>
void runSweep(int chains, const Group<L, Capacity>& g, std::int32_t steps) noexcept {
    if constexpr (Chains > 1) {
        if (chains < Chains) {
            runSweep<L, Chains - 1, Highpass, Skip>(chains, g, steps);
            return;
        }
    }
    runGroup<L, Chains, Highpass, Skip, true, true>(g, steps);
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
    if (sharedInput && sharedHistory)
        runSweep<L, Chains, Highpass, Skip>((b.filled + L::Width - 1) / L::Width, g, steps);
    else if (sharedInput)
        runGroup<L, Chains, Highpass, Skip, true, false>(g, steps);
    else
        runGroup<L, Chains, Highpass, Skip, false, false>(g, steps);

    for (int m = 0; m < b.filled; ++m) {
        const std::int32_t k = b.index[m];
        const std::int32_t done = b.offset[m] + steps;
        advance(rows.states[k], rows.in(k) + done, rows.count - done, rows.out(k) + done);
    }
    b.filled = 0;
}

// Adds state k (its seeds ended at `seeded`) to its bucket, and runs the
// bucket once it holds a whole group.
template <class L, int Chains, bool Highpass, bool Skip>
void place(Bucket<L, Chains>& b, std::int32_t k, std::int32_t seeded, const Rows& rows) noexcept {
    b.index[b.filled] = k;
    b.offset[b.filled] = seeded;
    if (++b.filled == Bucket<L, Chains>::Size) flush<L, Chains, Highpass, Skip>(b, rows);
}

// The live case, one new sample for each state, on lanes that can read
// neighbouring states whole (lanes without that leave it to the scalar
// path).  Each run of Width neighbouring states that all take the plain step
// (seeds taken, sample not a skipped NaN) shares one vector step; any other
// run takes the scalar path.  A run that mixes the routines forms both input
// terms and gives each lane its own routine's.  A run reads all its inputs
// before it writes an output: in place means the same array at the same
// strides, so no output is another state's input.
template <class L>
concept ReadsStatesWhole = requires(const TwoPoleState* s, typename L::Double d, typename L::Float f[4]) {
    L::loadStates(s, d, d, d, f);
};

// Which of the run's states run Highpass, one bit a lane, or -1 if any of
// them does not take the plain step.
template <int W>
inline int plainRunHighpassLanes(const TwoPoleState* s, const float* x, std::ptrdiff_t stride) noexcept {
    int highpass = 0;
    for (int l = 0; l < W; ++l) {
        if (s[l].samples < 2) return -1;
        if (runsSkip(s[l])) {
            std::uint32_t word;
            std::memcpy(&word, x + l * stride, sizeof word);
            if ((word & 0x7fffffffu) > 0x7f800000u) return -1;
        }
        highpass |= runsHighpass(s[l]) ? 1 << l : 0;
    }
    return highpass;
}

template <class L, bool Contiguous>
void advanceEachByOneIn(TwoPoleState* states, std::int32_t stateCount, const float* input,
                        std::ptrdiff_t inputStride, float* output, std::ptrdiff_t outputStride) noexcept {
    using D = typename L::Double;
    using F = typename L::Float;
    constexpr int W = L::Width;
    constexpr int AllHighpass = (1 << W) - 1;
    std::int32_t k = 0;
    for (; k + W <= stateCount; k += W) {
        TwoPoleState* const s = states + k;
        const float* const x = input + k * inputStride;
        float* const y = output + k * outputStride;
        const int highpass = plainRunHighpassLanes<W>(s, x, inputStride);
        if (highpass < 0) {
            advanceEachByOne(s, W, x, inputStride, y, outputStride);
            continue;
        }
        D gain, feedback1, feedback2;
        F history[4];  // previous and older outputs, last input and the one before
        L::loadStates(s, gain, feedback1, feedback2, history);
        F current;
        if constexpr (Contiguous) {
            current = L::loadRun(x);
        } else {
            const float* rows[W];
            for (int l = 0; l < W; ++l) rows[l] = x + l * inputStride;
            current = L::loadColumn(rows, 0);
        }
        D term;
        if (highpass == AllHighpass) {
            term = highpassInputTerm(widen(current), widen(history[2]), widen(history[3]), gain);
        } else if (highpass == 0) {
            term = superSmootherInputTerm(current, history[2], gain);
        } else {
            const D highpassTerm = highpassInputTerm(widen(current), widen(history[2]), widen(history[3]), gain);
            const D smootherTerm = superSmootherInputTerm(current, history[2], gain);
            term = L::select(L::laneMask(highpass), highpassTerm, smootherTerm);
        }
        const F stored = feedThroughPoles(term, widen(history[0]), widen(history[1]), feedback1, feedback2);
        if constexpr (Contiguous) {
            L::storeRun(y, stored);
        } else {
            float* rows[W];
            for (int l = 0; l < W; ++l) rows[l] = y + l * outputStride;
            L::storeColumn(rows, 0, stored);
        }
        // The new output and input go in front; the old ones move back.
        const F shifted[4] = {stored, history[0], current, history[2]};
        L::storeHistory(s, shifted);
        for (int l = 0; l < W; ++l) s[l].samples = samplesAfter(s[l].samples, 1);
    }
    if (k < stateCount)
        advanceEachByOne(states + k, stateCount - k, input + k * inputStride, inputStride, output + k * outputStride,
                         outputStride);
}

template <class L>
void advanceEachByOneIn(TwoPoleState* states, std::int32_t stateCount, const float* input,
                        std::ptrdiff_t inputStride, float* output, std::ptrdiff_t outputStride) noexcept {
    if constexpr (ReadsStatesWhole<L>) {
        if (inputStride == 1 && outputStride == 1)
            advanceEachByOneIn<L, true>(states, stateCount, input, inputStride, output, outputStride);
        else
            advanceEachByOneIn<L, false>(states, stateCount, input, inputStride, output, outputStride);
    } else {
        advanceEachByOne(states, stateCount, input, inputStride, output, outputStride);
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
    for (std::int32_t k = 0; k < stateCount; ++k) {
        TwoPoleState& s = states[k];
        const std::int32_t seeded = advanceThroughSeeds(s, rows.in(k), count, rows.out(k));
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

// Highpass keeps two inputs a lane in registers besides the outputs, so
// fewer of its chains may fit when each state reads its own row than in a
// sweep, where the chains share those inputs: HighpassSweepChains is its
// count for input stride 0.
template <class L, int HighpassChains, int SmootherChains, int HighpassSweepChains = HighpassChains>
void advanceManyWith(TwoPoleState* states, std::int32_t stateCount, const float* input,
                     std::ptrdiff_t inputStride, std::int32_t count, float* output,
                     std::ptrdiff_t outputStride) noexcept {
    if constexpr (HighpassSweepChains != HighpassChains) {
        if (inputStride == 0) {
            advanceManyIn<L, HighpassSweepChains, SmootherChains>(states, stateCount, input, inputStride, count,
                                                                  output, outputStride);
            return;
        }
    }
    advanceManyIn<L, HighpassChains, SmootherChains>(states, stateCount, input, inputStride, count, output,
                                                     outputStride);
}

}  // namespace TWOPOLE_LANE_NAMESPACE
}  // namespace twopole::stream
