// Wide panels row by row, for one instruction set: TwoPoleAdvanceColumns
// over many neighbouring states, each row of samples read and written whole
// before the next.
//
// The chains of columns_kernel.hpp keep a group's history in registers and
// walk the group down every row; on a panel of many columns that visits each
// row once a group, a few cache lines at a time, and a panel larger than the
// caches is then read from memory in pieces that neither the prefetchers nor
// the page tables follow.  Here the history of every state lives in a table
// of lane vectors on the stack (24 to 40 bytes a state, within the first
// caches for a thousand states), and each row is one pass from its first column to
// its last: memory is read and written in order, and every vector of a row
// is independent of the others, so the recursion's latency is covered by the
// row itself and not by registers.  Every lane performs the step of
// arithmetic/step.hpp, the same operations on the same values as the chains,
// so the bits are the same.
#pragma once

#include "arithmetic/step.hpp"
#include "stream/kernels/kernel_basics.hpp"
#include "stream/kernels/skip_lanes.hpp"
#include "stream/state/sample_count.hpp"
#include "stream/state/state.hpp"
#include "twopole_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace twopole::stream {
namespace TWOPOLE_LANE_NAMESPACE {

// From this many states on, a call goes row by row: below it the chains'
// registers win, and a row of the panel is too short to cover the latency.
inline constexpr std::int32_t RowByRowMinimumStates = 256;
// The most elements a row may hold beyond the states' own for it to count as
// read whole.
inline constexpr std::ptrdiff_t RowByRowMaximumPadding = 16;
// The stack the table may take: the history of 1,024 states of one period
// of either routine under either policy (24 to 40 bytes each), more for
// SuperSmoother alone, fewer with mixed periods (24 bytes more).  The module
// allocates nothing, so a wider panel goes the chains' way.  WebAssembly's
// whole stack is 64 KB, so it takes less.
#if defined(__wasm__)
inline constexpr std::size_t RowByRowTableBytes = 16 * 1024;
#else
inline constexpr std::size_t RowByRowTableBytes = 40 * 1024;
#endif
// The most runs of one kind a panel may have.  Their table lies on the stack
// beside the history (a run holds three coefficient vectors: 160 bytes with
// AVX2), and within the call's documented stack; a panel that mixes its kinds
// in more runs than this goes the chains' way.
inline constexpr int RowByRowMaximumRuns = 8;

// Whether Highpass keeps its last two inputs widened in the table, sparing
// two conversions a step, or as binary32, widened where they are used.  With
// vectors of four lanes the widened table pays (a third faster in cache);
// with two, a thousand states' widened history outgrows the first-level
// cache beside the rows and the pass runs three times slower.
template <class L>
inline constexpr bool HighpassInputsWide = L::Width >= 4;

// The history of every vector of states, one array a field, carved from the
// stack table: only the arrays that the panel's kinds use.  A plain bundle
// of pointers, copied freely.
//   older        under propagate, older * feedback2 formed a step ahead (the
//                older output itself is read back from the outputs); under
//                skip, the older output
//   last, before Highpass's last two inputs, widened (HighpassInputsWide)
//   lastFloat,   the last two inputs as binary32, as read: the history
//   beforeFloat  otherwise, and under propagate what the states keep (a
//                widened Highpass writes them on the last two rows only)
//   taken        under skip, the samples taken
//   gain, ...    the coefficients, where a run does not share them
template <class L>
struct HistoryTable {
    using D = typename L::Double;
    using F = typename L::Float;
    D *previous, *older, *last, *before, *taken, *gain, *feedback1, *feedback2;
    F *lastFloat, *beforeFloat;

    static constexpr std::size_t Align = 64;
    static constexpr std::size_t aligned(std::size_t n) noexcept { return (n + Align - 1) / Align * Align; }

    // Lays the arrays for `vectors` vectors out in `bytes` bytes at `table`
    // (aligned to Align); false if they do not fit.
    bool place(unsigned char* table, std::size_t bytes, std::int32_t vectors, bool anyWide, bool anyFloats,
               bool anySkip, bool anyOwnCoefficients) noexcept {
        const std::size_t slot = aligned(static_cast<std::size_t>(vectors) * sizeof(D));
        const std::size_t floatSlot = aligned(static_cast<std::size_t>(vectors) * sizeof(F));
        const std::size_t need = (2 + (anyWide ? 2 : 0) + (anySkip ? 1 : 0) + (anyOwnCoefficients ? 3 : 0)) * slot +
                                 (anyFloats ? 2 : 0) * floatSlot;
        if (need > bytes) return false;
        unsigned char* at = table;
        auto take = [&at](std::size_t size) noexcept {
            unsigned char* here = at;
            at += size;
            return here;
        };
        previous = reinterpret_cast<D*>(take(slot));
        older = reinterpret_cast<D*>(take(slot));
        last = anyWide ? reinterpret_cast<D*>(take(slot)) : nullptr;
        before = anyWide ? reinterpret_cast<D*>(take(slot)) : nullptr;
        taken = anySkip ? reinterpret_cast<D*>(take(slot)) : nullptr;
        gain = anyOwnCoefficients ? reinterpret_cast<D*>(take(slot)) : nullptr;
        feedback1 = anyOwnCoefficients ? reinterpret_cast<D*>(take(slot)) : nullptr;
        feedback2 = anyOwnCoefficients ? reinterpret_cast<D*>(take(slot)) : nullptr;
        lastFloat = anyFloats ? reinterpret_cast<F*>(take(floatSlot)) : nullptr;
        beforeFloat = anyFloats ? reinterpret_cast<F*>(take(floatSlot)) : nullptr;
        return true;
    }
};

template <class L>
struct RowRun;

// One row of a run: its row of input and of output, and how far ahead (in
// elements) the next row of each lies, to be fetched while this one is
// worked on (0 on the last row).
template <class L>
using RowPass = void (*)(const RowRun<L>&, const HistoryTable<L>&, const float* in, float* out,
                         std::ptrdiff_t inputAhead, std::ptrdiff_t outputAhead) noexcept;

// A run of neighbouring states of one kind, whole vectors of them, and the
// row pass that its kind takes.
template <class L>
struct RowRun {
    std::int32_t firstState, firstVector, vectors;
    bool highpass, skip, shared, merged;
    bool wide;  // Highpass with its last two inputs widened in the table
    RowPass<L> pass;
    RowPass<L> lastPass;  // the last two rows
    typename L::Double gain, feedback1, feedback2;  // the coefficients, when the run shares them
};

// One row of one run: each vector loads its history, takes its sample and
// stores the history back.  The prefetchers follow a row, but not from one
// row to the next soon enough: each cache line of the next row is asked for
// as the same line of this one is worked on.
//   Merged: SuperSmoother's `* gain / 2` as one multiply by gain / 2.
//   Shared: one set of coefficients for the whole run.
//   KeepFloats: under propagate, the inputs as read are kept as well (the
//     last two rows, whose inputs the states keep).
template <class L, bool Highpass, bool Skip, bool Merged, bool Shared, bool KeepFloats>
void rowPass(const RowRun<L>& run, const HistoryTable<L>& h, const float* in, float* out, std::ptrdiff_t inputAhead,
             std::ptrdiff_t outputAhead) noexcept {
    using D = typename L::Double;
    using F = typename L::Float;
    constexpr int W = L::Width;
    constexpr std::int32_t VectorsPerLine = CacheLineFloats / W;
    // The table's arrays and the run's coefficients as locals: the stores
    // through the arrays cannot then be taken for stores to either.
    const HistoryTable<L> t = h;
    const D sharedGain = run.gain, sharedFeedback1 = run.feedback1, sharedFeedback2 = run.feedback2;
    const std::int32_t end = run.firstVector + run.vectors;
TWOPOLE_UNROLLED
    for (std::int32_t v = run.firstVector; v < end; ++v, in += W, out += W) {
        if ((v - run.firstVector) % VectorsPerLine == 0) {
            prefetchLine(in + inputAhead);
            prefetchLine(out + outputAhead);
        }
        const F x = L::loadRun(in);
        const D gain = Shared ? sharedGain : t.gain[v];
        const D feedback1 = Shared ? sharedFeedback1 : t.feedback1[v];
        const D feedback2 = Shared ? sharedFeedback2 : t.feedback2[v];
        constexpr bool Wide = Highpass && HighpassInputsWide<L>;
        D term, wide;
        F last;
        if constexpr (Wide) {
            wide = widen(x);
            term = highpassInputTerm(wide, t.last[v], t.before[v], gain);
        } else if constexpr (Highpass) {
            last = t.lastFloat[v];
            term = highpassInputTerm(widen(x), widen(last), widen(t.beforeFloat[v]), gain);
        } else {
            last = t.lastFloat[v];
            term = Merged ? superSmootherPairSum(x, last) * gain : superSmootherInputTerm(x, last, gain);
        }
        const D previous = t.previous[v];
        if constexpr (!Skip) {
            const F stored = feedThroughPolesWith(term, previous, feedback1, t.older[v]);
            t.older[v] = olderThroughPole(previous, feedback2);
            t.previous[v] = widen(stored);
            if constexpr (Wide) {
                t.before[v] = t.last[v];
                t.last[v] = wide;
                if constexpr (KeepFloats) {
                    t.beforeFloat[v] = t.lastFloat[v];
                    t.lastFloat[v] = x;
                }
            } else {
                if constexpr (Highpass || KeepFloats) t.beforeFloat[v] = last;
                t.lastFloat[v] = x;
            }
            L::storeRun(out, stored);
        } else {
            const F stored = feedThroughPoles(term, previous, t.older[v], feedback1, feedback2);
            if constexpr (Wide)
                L::storeRun(out, skipNanLanes<L>(x, stored, t.previous[v], t.older[v], t.last[v], t.before[v], wide,
                                                 t.taken[v]));
            else
                L::storeRun(out, skipNanLanes<L>(x, stored, t.previous[v], t.older[v], t.lastFloat[v],
                                                 t.beforeFloat[v], x, t.taken[v]));
        }
    }
}

template <class L, bool Highpass, bool Skip, bool Merged, bool Shared>
void chooseRowPasses(RowRun<L>& run) noexcept {
    run.pass = rowPass<L, Highpass, Skip, Merged, Shared, false>;
    run.lastPass = rowPass<L, Highpass, Skip, Merged, Shared, !Skip>;
}

template <class L, bool Highpass, bool Skip>
void chooseRowPassesOf(RowRun<L>& run) noexcept {
    if (run.merged) run.shared ? chooseRowPasses<L, Highpass, Skip, true, true>(run)
                               : chooseRowPasses<L, Highpass, Skip, true, false>(run);
    else run.shared ? chooseRowPasses<L, Highpass, Skip, false, true>(run)
                    : chooseRowPasses<L, Highpass, Skip, false, false>(run);
}

// The run's kind: whether its states share their coefficients, and whether
// SuperSmoother's gains merge with the halving.
template <class L>
void classifyRun(RowRun<L>& run, const TwoPoleState* states) noexcept {
    const TwoPoleState* const first = states + run.firstState;
    bool shared = true, merges = true;
    for (std::int32_t m = 0; m < run.vectors * L::Width; ++m) {
        shared = shared && sameCoefficients(first[m], first[0]);
        merges = merges && gainMergesWithHalf(first[m].gain);
    }
    run.highpass = runsHighpass(*first);
    run.skip = runsSkip(*first);
    run.wide = run.highpass && HighpassInputsWide<L>;
    run.shared = shared;
    run.merged = !run.highpass && merges;
}

// Calls `f(j, v, s)` for each vector j of the run: v its row in the history
// table, s its states, lane by lane.
template <class L, class F>
void forEachVectorOf(const RowRun<L>& run, TwoPoleState* states, F&& f) noexcept {
    TwoPoleState* const first = states + run.firstState;
    for (std::int32_t j = 0; j < run.vectors; ++j) {
        TwoPoleState* s[L::Width];
        statesOfVector(first, j, s);
        f(j, run.firstVector + j, s);
    }
}

// Reads the history of the run's states into the table, and picks its pass.
template <class L>
void openRun(RowRun<L>& run, TwoPoleState* states, const HistoryTable<L>& h) noexcept {
    using D = typename L::Double;
    using F = typename L::Float;
    constexpr int W = L::Width;
    forEachVectorOf(run, states, [&](std::int32_t j, std::int32_t v, TwoPoleState* (&s)[W]) noexcept {
        D gain = L::gather(s, &TwoPoleState::gain);
        if (run.merged) gain = gain * splat<D>(0.5);
        const D feedback2 = L::gather(s, &TwoPoleState::feedback2);
        if (j == 0) {
            run.gain = gain;
            run.feedback1 = L::gather(s, &TwoPoleState::feedback1);
            run.feedback2 = feedback2;
        }
        if (!run.shared) {
            h.gain[v] = gain;
            h.feedback1[v] = L::gather(s, &TwoPoleState::feedback1);
            h.feedback2[v] = feedback2;
        }
        h.previous[v] = widen(L::gather(s, &TwoPoleState::previousOutput));
        const D older = widen(L::gather(s, &TwoPoleState::olderOutput));
        h.older[v] = run.skip ? older : olderThroughPole(older, feedback2);
        const F last = L::gather(s, &TwoPoleState::lastInput), before = L::gather(s, &TwoPoleState::inputBefore);
        if (!(run.wide && run.skip)) {
            h.lastFloat[v] = last;
            h.beforeFloat[v] = before;
        }
        if (run.wide) {
            h.last[v] = widen(last);
            h.before[v] = widen(before);
        }
        if (run.skip) h.taken[v] = splat<D>(0.0);
    });
    if (run.highpass) run.skip ? chooseRowPassesOf<L, true, true>(run) : chooseRowPassesOf<L, true, false>(run);
    else run.skip ? chooseRowPassesOf<L, false, true>(run) : chooseRowPassesOf<L, false, false>(run);
}

// Hands the history back to the run's states, after `rows` rows.  Under
// propagate every step stored its output, so the older output is the one
// written in the row before the last, `olderRow`.
template <class L>
void closeRun(const RowRun<L>& run, TwoPoleState* states, const HistoryTable<L>& h, std::int32_t rows,
              const float* olderRow) noexcept {
    using D = typename L::Double;
    constexpr int W = L::Width;
    forEachVectorOf(run, states, [&](std::int32_t j, std::int32_t v, TwoPoleState* (&s)[W]) noexcept {
        // The outputs go back as the stored binary32 values, exactly; the
        // inputs as read (under skip no NaN enters the history).
        L::scatter(s, &TwoPoleState::previousOutput, narrow(h.previous[v]));
        if (run.skip) L::scatter(s, &TwoPoleState::olderOutput, narrow(h.older[v]));
        else
            for (int l = 0; l < W; ++l)
                std::memcpy(&s[l]->olderOutput, olderRow + run.firstState + j * W + l, sizeof(float));
        if (run.wide && run.skip) {
            LoadedInputs<W> loaded;
            loaded.remember(s);
            L::scatter(s, &TwoPoleState::lastInput, narrow(h.last[v]));
            L::scatter(s, &TwoPoleState::inputBefore, narrow(h.before[v]));
            loaded.restore(s);
        } else {
            L::scatter(s, &TwoPoleState::lastInput, h.lastFloat[v]);
            L::scatter(s, &TwoPoleState::inputBefore, h.beforeFloat[v]);
        }
        L::addSamples(s, run.skip ? h.taken[v] : splat<D>(static_cast<double>(rows)));
    });
}

// The rows each state spends in its seeds (its first two samples, which the
// routine passes through or zeroes), if every one of them is done within the
// first two rows; -1 otherwise (a state under skip whose first rows are NaN).
inline std::int32_t seedRows(const TwoPoleState& s, const float* column, std::ptrdiff_t stride,
                             std::int32_t count) noexcept {
    if (s.samples >= 2) return 0;
    const std::int32_t rows = static_cast<std::int32_t>(2 - s.samples);
    if (rows > count) return -1;
    if (runsSkip(s))
        for (std::int32_t t = 0; t < rows; ++t) {
            const float x = column[t * stride];
            if (x != x) return -1;
        }
    return rows;
}

// The end of the run of states of one kind that starts at k.
inline std::int32_t runEnd(const TwoPoleState* states, std::int32_t stateCount, std::int32_t k) noexcept {
    std::int32_t end = k + 1;
    while (end < stateCount && states[end].routine == states[k].routine &&
           states[end].nanPolicy == states[k].nanPolicy)
        ++end;
    return end;
}

// Advances the states row by row, if the call suits it: enough states, rows
// that are theirs whole, a few runs of one kind long enough to fill a row's
// vectors, every seed done within the first two rows, and a table that fits
// its stack.  Returns false, having touched nothing, otherwise.
// `alone(k, from, to)` advances state k alone over rows [from, to).
template <class L, class Alone>
bool advanceColumnsByRow(TwoPoleState* states, std::int32_t stateCount, const float* input,
                         std::ptrdiff_t inputRowStride, std::int32_t count, float* output,
                         std::ptrdiff_t outputRowStride, Alone alone) noexcept {
    constexpr int W = L::Width;
    // A row's runs each cost a call; runs shorter than this many vectors on
    // average go the chains' way.
    constexpr std::int32_t MinimumMeanRunVectors = 8;
    if (stateCount < RowByRowMinimumStates) return false;
    // Only rows read and written whole stream through memory in order: a
    // piece of each row (a thread's share of a panel) is better served by
    // the chains.
    const auto readWhole = [stateCount](std::ptrdiff_t stride) noexcept {
        return stride >= stateCount && stride <= stateCount + RowByRowMaximumPadding;
    };
    if (!readWhole(inputRowStride) || !readWhole(outputRowStride)) return false;

    RowRun<L> table[RowByRowMaximumRuns];
    int runs = 0;
    std::int32_t vectors = 0;
    bool anyWide = false, anyFloats = false, anySkip = false, anyOwnCoefficients = false;
    for (std::int32_t k = 0; k < stateCount;) {
        const std::int32_t end = runEnd(states, stateCount, k);
        const std::int32_t runVectors = (end - k) / W;
        if (runVectors > 0) {
            if (runs == RowByRowMaximumRuns) return false;
            RowRun<L>& run = table[runs++];
            run.firstState = k;
            run.firstVector = vectors;
            run.vectors = runVectors;
            classifyRun(run, states);
            anyWide = anyWide || run.wide;
            anyFloats = anyFloats || !(run.wide && run.skip);
            anySkip = anySkip || run.skip;
            anyOwnCoefficients = anyOwnCoefficients || !run.shared;
            vectors += runVectors;
        }
        k = end;
    }
    if (runs == 0 || vectors < MinimumMeanRunVectors * runs) return false;
    std::int32_t from = 0;
    for (std::int32_t k = 0; k < stateCount; ++k) {
        const std::int32_t rows = seedRows(states[k], input + k, inputRowStride, count);
        if (rows < 0) return false;
        from = rows > from ? rows : from;
    }
    if (count - from < 2) return false;
    alignas(HistoryTable<L>::Align) unsigned char stack[RowByRowTableBytes];
    HistoryTable<L> h;
    if (!h.place(stack, sizeof stack, vectors, anyWide, anyFloats, anySkip, anyOwnCoefficients)) return false;

    // Seeds and the states that no vector takes (the last few of a run) go
    // alone; every vector starts at row `from`.
    std::int32_t k = 0;
    for (int q = 0; q < runs; ++q) {
        RowRun<L>& run = table[q];
        for (; k < run.firstState; ++k) alone(k, 0, count);
        for (; k < run.firstState + run.vectors * W; ++k) alone(k, 0, from);
        openRun(run, states, h);
    }
    for (; k < stateCount; ++k) alone(k, 0, count);

    // The states keep the last two rows' inputs as read, so those rows take
    // the pass that keeps them.
    for (std::int32_t t = from; t < count; ++t) {
        const float* in = input + t * inputRowStride;
        float* out = output + t * outputRowStride;
        const bool last = t >= count - 2;
        const bool more = t + 1 < count;
        for (int q = 0; q < runs; ++q) {
            const RowRun<L>& run = table[q];
            (last ? run.lastPass : run.pass)(run, h, in + run.firstState, out + run.firstState,
                                             more ? inputRowStride : 0, more ? outputRowStride : 0);
        }
    }
    const float* olderRow = output + (count - 2) * outputRowStride;
    for (int q = 0; q < runs; ++q) closeRun(table[q], states, h, count - from, olderRow);
    return true;
}

}  // namespace TWOPOLE_LANE_NAMESPACE
}  // namespace twopole::stream
