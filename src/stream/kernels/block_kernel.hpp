// The block kernel, written once over a lane type (stream/isa/*/lanes.hpp).
//
// States advance in groups of Lanes::Width * Chains: each vector lane
// carries one state, and Chains independent vectors are interleaved so that
// the recursion's latency (one step waits for the one before it) is hidden
// behind the other chains.  Every lane runs the step of arithmetic/step.hpp,
// the same IEEE operations in the same order as the scalar path, so each
// state's outputs are bit for bit those of advancing it alone.  The states
// of a group each read a row of their own (or one shared row, a sweep) and
// the lanes take four samples of each row at a time, turned in registers.
#pragma once

#include "arithmetic/step.hpp"
#include "stream/kernels/kernel_basics.hpp"
#include "stream/kernels/skip_lanes.hpp"
#include "stream/state/sample_count.hpp"
#include "twopole_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace twopole::stream {
namespace TWOPOLE_LANE_NAMESPACE {

// A float field of a vector's states; where the lanes can put it together
// in registers, they do.
template <class L>
typename L::Float gatherFloat(TwoPoleState* const* s, float TwoPoleState::*field) noexcept {
    if constexpr (requires { L::gatherInRegisters(s, field); })
        return L::gatherInRegisters(s, field);
    else
        return L::gather(s, field);
}

template <class L, int Chains>
struct Group {
    static constexpr int Width = L::Width;
    static constexpr int Size = Width * Chains;
    TwoPoleState* states[Size];
    const float* input[Size];
    float* output[Size];  // null for a padding lane, whose outputs are dropped (in a sweep, lane 0's row)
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
//
// Merged: SuperSmoother's `* gain / 2` as one multiply by gain / 2 (every
// gain of the group passed gainMergesWithHalf).
template <class L, int Chains, bool Highpass, bool Skip, bool SharedInput, bool SharedTerm, int Capacity,
          bool Merged = false>
void runGroup(const Group<L, Capacity>& g, std::int32_t steps) noexcept {
    static_assert(Chains <= Capacity);
    static_assert(!(Highpass && Merged));
    static_assert(SharedInput || !SharedTerm);
    using D = typename L::Double;
    using F = typename L::Float;
    constexpr int W = L::Width;
    D gain[Chains], feedback1[Chains], feedback2[Chains], previous[Chains], older[Chains];
    D last[Chains], before[Chains], taken[Chains];  // Highpass's inputs, widened; samples taken
    F lastFloat[Chains], beforeFloat[Chains];        // the same inputs as binary32
    F readLast[Chains], readBefore[Chains];          // the last two inputs read
TWOPOLE_UNROLLED
    for (int j = 0; j < Chains; ++j) {
        TwoPoleState* const* s = g.states + j * W;
        gain[j] = L::gather(s, &TwoPoleState::gain);
        if constexpr (Merged) gain[j] = gain[j] * splat<D>(0.5);
        feedback1[j] = L::gather(s, &TwoPoleState::feedback1);
        feedback2[j] = L::gather(s, &TwoPoleState::feedback2);
        previous[j] = widen(gatherFloat<L>(s, &TwoPoleState::previousOutput));
        older[j] = widen(gatherFloat<L>(s, &TwoPoleState::olderOutput));
        if constexpr (!Skip) older[j] = olderThroughPole(older[j], feedback2[j]);  // older * feedback2 from here on
        lastFloat[j] = gatherFloat<L>(s, &TwoPoleState::lastInput);
        beforeFloat[j] = gatherFloat<L>(s, &TwoPoleState::inputBefore);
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
    // the input history (unless `inRun`: a run of shared terms formed ahead,
    // after which the history is taken back from the run's window).
    auto step = [&](int j, F x, D shared, bool inRun = false) noexcept -> F {
        D term;
        if constexpr (SharedTerm)
            term = Highpass ? highpassScaled(shared, gain[j])
                   : Merged ? shared * gain[j]
                            : superSmootherScaled(shared, gain[j]);
        else if constexpr (Highpass)
            term = highpassInputTerm(widen(x), last[j], before[j], gain[j]);
        else if constexpr (Merged)
            term = superSmootherPairSum(x, lastFloat[j]) * gain[j];
        else
            term = superSmootherInputTerm(x, lastFloat[j], gain[j]);
        const bool keepsHistory = !SharedTerm || (j == 0 && !inRun);
        if constexpr (!Skip) {
            // The older output's product formed a step ahead; the states
            // take the older output back from the outputs written.
            const F stored = feedThroughPolesWith(term, previous[j], feedback1[j], older[j]);
            older[j] = olderThroughPole(previous[j], feedback2[j]);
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
        } else {
            const F stored = feedThroughPoles(term, previous[j], older[j], feedback1[j], feedback2[j]);
            if constexpr (Highpass)
                return skipNanLanes<L>(x, stored, previous[j], older[j], last[j], before[j], widen(x), taken[j],
                                       keepsHistory);
            else
                return skipNanLanes<L>(x, stored, previous[j], older[j], lastFloat[j], beforeFloat[j], x, taken[j],
                                       keepsHistory);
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
    // Where the lanes can form Width shared terms at once (consecutive
    // samples in the lanes), a sweep under propagate forms them a run ahead
    // with the very helpers sharedPart uses, on the very inputs (the history
    // under propagate is the row itself), and each step only broadcasts its
    // own: the per-step conversion and additions leave the recursion's path.
    if constexpr (SharedTerm && !Skip && requires { L::FormsSharedRuns; } && requires { L::SweepTileSamples; }) {
        constexpr int Run = 32;
        static_assert(Run % (2 * W) == 0);
        // The run's inputs behind the two before it, then its shared terms.
        float window[Run + 2];
        alignas(64) double sharedRun[Run];
        std::memcpy(&window[0], &g.states[0]->inputBefore, sizeof(float));
        std::memcpy(&window[1], &g.states[0]->lastInput, sizeof(float));
        const float* row = g.input[0];
        // The outputs go time-major into one of two small tiles of Tile
        // samples, and the other, the block before, is turned to the rows
        // between the steps (the run's inputs are read before any of its
        // outputs is written).
        constexpr int Tile = L::SweepTileSamples;
        constexpr int Across = Chains * W;
        static_assert(Run % Tile == 0 && Tile <= 8);  // the steps of a block unroll whole
        alignas(64) float tile[2][Tile * Across];
        std::int32_t pending = -1;  // where the block in tile[side ^ 1] goes, if any
        // Sample k of chain j's lanes sits at tileAt(j, k): time-major rows of
        // Across floats, or a tile a chain where the lanes turn them so.
        constexpr bool ByChain = requires { L::SweepTilesByChain; };
        auto tileAt = [](int j, int k) constexpr noexcept -> int {
            if constexpr (ByChain)
                return (j * Tile + L::sweepTileSlot(k)) * W;
            else
                return k * Across + j * W;
        };
        auto turn = [&](const float* from, int j) noexcept {
            if constexpr (ByChain)
                L::turnChainTile(from + tileAt(j, 0), g.output + j * W, pending);
            else
                L::turnTile(from + tileAt(j, 0), Across, g.output + j * W, pending);
        };
        int side = 0;
        for (; t + Run <= steps; t += Run) {
            std::memcpy(window + 2, row + t, Run * sizeof(float));
TWOPOLE_UNROLLED
            for (int q = 0; q < Run; q += W) {
                const F current = L::loadRun(window + 2 + q), lastRun = L::loadRun(window + 1 + q);
                if constexpr (Highpass)
                    L::storeRun(sharedRun + q, highpassSecondDifference(widen(current), widen(lastRun),
                                                                        widen(L::loadRun(window + q))));
                else
                    L::storeRun(sharedRun + q, superSmootherPairSum(current, lastRun));
            }
            {
                auto block = [&](auto turns, int q) {
                    float* into = tile[side];
                    const float* from = tile[side ^ 1];
TWOPOLE_UNROLLED
                    for (int k = 0; k < Tile; ++k) {
                        const D shared = L::broadcast(sharedRun + q + k);
TWOPOLE_UNROLLED
                        for (int j = 0; j < Chains; ++j) L::storeRun(into + tileAt(j, k), step(j, F{}, shared, true));
                        // A chain of the block before goes to its rows in the
                        // shadow of the recursion's latency.
                        if constexpr (decltype(turns)::value)
                            for (int j = k; j < Chains; j += Tile) turn(from, j);
                    }
                    pending = t + q;
                    side ^= 1;
                };
                int q = 0;
                if (pending < 0) {
                    block(std::false_type{}, 0);
                    q = Tile;
                }
                for (; q < Run; q += Tile) block(std::true_type{}, q);
            }
            std::memcpy(window, window + Run, 2 * sizeof(float));
        }
        if (pending >= 0) {
TWOPOLE_UNROLLED
            for (int j = 0; j < Chains; ++j) turn(tile[side ^ 1], j);
        }
        if (t > 0) {
            // The history the steps did not keep, and the inputs kept as read
            // (the blocks below replace them if any remain), from the window:
            // in place, the row holds outputs by now.
            const F lastRead = L::broadcastColumn(window, 1), beforeRead = L::broadcastColumn(window, 0);
            if constexpr (Highpass) {
                last[0] = widen(lastRead);
                before[0] = widen(beforeRead);
            } else {
                lastFloat[0] = lastRead;
            }
TWOPOLE_UNROLLED
            for (int j = 0; j < Chains; ++j) {
                readLast[j] = lastRead;
                readBefore[j] = beforeRead;
            }
        }
    }
    for (; t + 4 <= steps; t += 4) {
        F x[SharedInput ? 1 : Chains][4], y[Chains][4];
        if constexpr (SharedInput)
            L::loadBroadcast(g.input[0], t, x[0]);
        else
TWOPOLE_UNROLLED
            for (int j = 0; j < Chains; ++j) L::loadBlock(g.input + j * W, t, x[j]);
TWOPOLE_UNROLLED
        for (int k = 0; k < 4; ++k) {
            const D shared = SharedTerm ? sharedPart(x[0][k]) : D{};
TWOPOLE_UNROLLED
            for (int j = 0; j < Chains; ++j) y[j][k] = step(j, x[SharedInput ? 0 : j][k], shared);
        }
TWOPOLE_UNROLLED
        for (int j = 0; j < Chains; ++j) L::storeBlock(g.output + j * W, t, y[j]);
        if (t + 8 > steps) {  // the last whole block
TWOPOLE_UNROLLED
            for (int j = 0; j < Chains; ++j) {
                keepInputs(j, x[SharedInput ? 0 : j][2]);
                keepInputs(j, x[SharedInput ? 0 : j][3]);
            }
        }
    }
    for (; t < steps; ++t) {
        const F column = SharedInput ? L::broadcastColumn(g.input[0], t) : F{};
        const D shared = SharedTerm ? sharedPart(column) : D{};
TWOPOLE_UNROLLED
        for (int j = 0; j < Chains; ++j) {
            const F x = SharedInput ? column : L::loadColumn(g.input + j * W, t);
            L::storeColumn(g.output + j * W, t, step(j, x, shared));
            keepInputs(j, x);
        }
    }

TWOPOLE_UNROLLED
    for (int j = 0; j < Chains; ++j) {
        TwoPoleState* const* s = g.states + j * W;
        const int history = SharedTerm ? 0 : j;  // the chain that kept the input history
        // The history goes back as binary32: the outputs are exactly the
        // widened stored values, and the inputs are kept as read (under
        // propagate a signalling NaN input stays one, as in the scalar path;
        // under skip no NaN enters the history).
        L::scatter(s, &TwoPoleState::previousOutput, narrow(previous[j]));
        if constexpr (Skip) {
            L::scatter(s, &TwoPoleState::olderOutput, narrow(older[j]));
        } else {
            // Every step stored its output, so the older output is the one
            // written two steps from the end (a group takes at least four).
            for (int l = 0; l < W; ++l)
                if (float* row = g.output[j * W + l]) std::memcpy(&s[l]->olderOutput, row + steps - 2, sizeof(float));
        }
        if constexpr (!Skip) {
            L::scatter(s, &TwoPoleState::lastInput, readLast[j]);
            L::scatter(s, &TwoPoleState::inputBefore, readBefore[j]);
        } else if constexpr (Highpass) {
            LoadedInputs<W> loaded;
            loaded.remember(s);
            L::scatter(s, &TwoPoleState::lastInput, narrow(last[history]));
            L::scatter(s, &TwoPoleState::inputBefore, narrow(before[history]));
            loaded.restore(s);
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

}  // namespace TWOPOLE_LANE_NAMESPACE
}  // namespace twopole::stream
