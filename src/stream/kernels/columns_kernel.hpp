// The columns kernel of TwoPoleAdvanceColumns, for one instruction set: many
// states held time-major, row t holding one sample of every state.
//
// Neighbouring states are neighbouring samples of a row, so a vector of
// Width states is read and written with one plain load and one plain store a
// row, with nothing to turn.  A group of Width * Chains neighbouring states
// of one routine and policy, all past their seeds, advances through every
// row in Chains interleaved vectors, which covers the latency of the
// recursion (each step waits for the one before it).  The widened outputs
// stay in registers from one step to the next, as the step's `previous` and
// `older`.  Every lane performs the step of arithmetic/step.hpp, so each
// state's outputs are bit for bit those of advancing it alone.
//
// Seeds, and states that no group takes (a run of fewer than Width states of
// one kind), advance alone on the scalar path, their column gathered a piece
// at a time.
#pragma once

#include "arithmetic/step.hpp"
#include "stream/kernels/columns_by_row.hpp"
#include "stream/kernels/kernel_basics.hpp"
#include "stream/kernels/live_kernel.hpp"
#include "stream/kernels/skip_lanes.hpp"
#include "stream/state/sample_count.hpp"
#include "stream/state/state.hpp"
#include "twopole_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace twopole::stream {
namespace TWOPOLE_LANE_NAMESPACE {

// Below this many rows, each row goes through the live kernel: forming
// groups does not pay for itself.
inline constexpr std::int32_t MinimumColumnRows = 4;

struct Columns {
    TwoPoleState* states;
    const float* input;
    std::ptrdiff_t inputStride;
    float* output;
    std::ptrdiff_t outputStride;

    const float* in(std::int32_t t, std::int32_t k) const noexcept { return input + t * inputStride + k; }
    float* out(std::int32_t t, std::int32_t k) const noexcept { return output + t * outputStride + k; }
};

// State k alone on the scalar path, rows [from, to), its column gathered a
// piece at a time.  Each piece is read whole before it is written, and the
// column is the state's own, so in place gives the filter of the input.
inline void advanceAlone(const Columns& c, std::int32_t k, std::int32_t from, std::int32_t to) noexcept {
    constexpr std::int32_t Piece = 64;
    float x[Piece], y[Piece];
    for (std::int32_t t = from; t < to; t += Piece) {
        const std::int32_t n = smaller(Piece, to - t);
        for (std::int32_t i = 0; i < n; ++i) std::memcpy(x + i, c.in(t + i, k), sizeof(float));
        advance(c.states[k], x, n, y);
        for (std::int32_t i = 0; i < n; ++i) std::memcpy(c.out(t + i, k), y + i, sizeof(float));
    }
}

// Where a group's rows of samples come from, a block of rows at a time:
// the panel itself, as one block (the columns layout), or a tile that the
// rows kernel fills from each state's own row and empties back into them
// (stream/kernels/row_tiles.hpp).  The source also names the group's states:
// state(m) is the group's m-th, neighbours in the panel, wherever the rows
// kernel keeps them.
struct RowCursor {
    const float* in;
    float* out;
    std::ptrdiff_t inputStride, outputStride;
};
struct PanelRows {
    const Columns& c;
    std::int32_t k0;
    TwoPoleState* state(std::int32_t m) const noexcept { return c.states + k0 + m; }
    std::int32_t blockEnd(std::int32_t, std::int32_t to) const noexcept { return to; }
    RowCursor open(std::int32_t from, std::int32_t) const noexcept {
        return {c.in(from, k0), c.out(from, k0), c.inputStride, c.outputStride};
    }
    void close(std::int32_t, std::int32_t) const noexcept {}
};

// Chains vectors of neighbouring states s[0, Width * Chains), all past their
// seeds, of one routine and policy, through rows [from, to), read and
// written through `rows` (a PanelRows, or another source of the same shape).
//   Merged: SuperSmoother's `* gain / 2` as one multiply by gain / 2 (every
//           gain of the group passed gainMergesWithHalf).
//   Shared: every state has the same coefficients (one period), so one set
//           of coefficient vectors serves all chains and stays in registers.
// The ring's two slots trade places (by hand: std::swap is an inline
// function that every kernel object would emit, see kernel_basics.hpp).
inline void turnRing(double*& now, double*& next) noexcept {
    double* const was = now;
    now = next;
    next = was;
}

// Whether a group's `rows` rows of outputs from r lie apart from its rows of
// inputs (in place they do not), so that each input row can still be read
// after the outputs of the rows before it are written.
template <class L, int Chains>
bool rowsApart(const RowCursor& r, std::int32_t rows) noexcept {
    // The bytes from the lowest row's first sample to the highest row's last.
    // (No std::pair: its members would be emitted by every kernel object, and
    // the linker could keep this instruction set's copy for all of them.)
    const auto span = [rows](const float* first, std::ptrdiff_t stride, std::uintptr_t& low,
                             std::uintptr_t& high) noexcept {
        const float* last = first + (rows - 1) * stride;
        low = reinterpret_cast<std::uintptr_t>(stride < 0 ? last : first);
        high = reinterpret_cast<std::uintptr_t>((stride < 0 ? first : last) + Chains * L::Width);
    };
    std::uintptr_t inLow, inHigh, outLow, outHigh;
    span(r.in, r.inputStride, inLow, inHigh);
    span(r.out, r.outputStride, outLow, outHigh);
    return inHigh <= outLow || outHigh <= inLow;
}

// SuperSmoother under propagate, with one set of coefficients or one a
// chain, over `rows` rows from `in` whose row before is still the input:
// each row's input terms first, every chain's, from the row and the one
// before it, then every chain's recursion.  The same operations on the same
// values as the chains' own step, so the same bits.
template <class L, int Chains, bool Merged, int K>
void rereadRows(const float* in, std::ptrdiff_t inputStride, float* out, std::ptrdiff_t outputStride,
                std::int32_t rows, const typename L::Double (&gain)[K], const typename L::Double (&feedback1)[K],
                const typename L::Double (&feedback2)[K], typename L::Double (&previous)[Chains],
                typename L::Double (&olderProduct)[Chains]) noexcept {
    using D = typename L::Double;
    constexpr int W = L::Width;
    for (std::int32_t t = 0; t < rows; ++t, in += inputStride, out += outputStride) {
        D term[Chains];
TWOPOLE_UNROLLED
        for (int j = 0; j < Chains; ++j) {
            const int q = K == 1 ? 0 : j;
            const typename L::Float x = L::loadRun(in + j * W), last = L::loadRun(in - inputStride + j * W);
            term[j] = Merged ? superSmootherPairSum(x, last) * gain[q] : superSmootherInputTerm(x, last, gain[q]);
        }
TWOPOLE_UNROLLED
        for (int j = 0; j < Chains; ++j) {
            const int q = K == 1 ? 0 : j;
            const typename L::Float stored = feedThroughPolesWith(term[j], previous[j], feedback1[q], olderProduct[j]);
            olderProduct[j] = olderThroughPole(previous[j], feedback2[q]);
            previous[j] = widen(stored);
            L::storeRun(out + j * W, stored);
        }
    }
}

template <class L, int Chains, bool Highpass, bool Skip, bool Merged, bool Shared, class Rows = PanelRows>
void runColumnGroup(const Columns& c, std::int32_t k0, std::int32_t from, std::int32_t to, const Rows& rows) noexcept {
    static_assert(!(Highpass && Merged));
    using D = typename L::Double;
    using F = typename L::Float;
    constexpr int W = L::Width;
    constexpr int K = Shared ? 1 : Chains;
    D gain[K], feedback1[K], feedback2[K];
    D previous[Chains], older[Chains], last[Chains], before[Chains], taken[Chains];
    D olderProduct[Chains];  // under propagate: older * feedback2, formed a step ahead
    F lastFloat[Chains], beforeFloat[Chains];  // the last two inputs as binary32
    for (int j = 0; j < Chains; ++j) {
        TwoPoleState* s[W];
        for (int l = 0; l < W; ++l) s[l] = rows.state(j * W + l);
        if (j < K) {
            gain[j] = L::gather(s, &TwoPoleState::gain);
            if constexpr (Merged) gain[j] = gain[j] * splat<D>(0.5);
            feedback1[j] = L::gather(s, &TwoPoleState::feedback1);
            feedback2[j] = L::gather(s, &TwoPoleState::feedback2);
        }
        previous[j] = widen(L::gather(s, &TwoPoleState::previousOutput));
        older[j] = widen(L::gather(s, &TwoPoleState::olderOutput));
        lastFloat[j] = L::gather(s, &TwoPoleState::lastInput);
        beforeFloat[j] = L::gather(s, &TwoPoleState::inputBefore);
        last[j] = widen(lastFloat[j]);
        before[j] = widen(beforeFloat[j]);
        taken[j] = splat<D>(0.0);
    }
    if constexpr (!Skip)
        for (int j = 0; j < Chains; ++j) olderProduct[j] = olderThroughPole(older[j], feedback2[Shared ? 0 : j]);
    // Highpass under propagate carries four vectors a chain: where the lanes
    // offer it, its two widened inputs wait in a ring of two slots in L1
    // instead of registers (at row t, slot `now` holds row t - 2 and `next`
    // row t - 1; `now` then takes row t, and the two swap), which leaves the
    // registers to the outputs and the coefficients.
    constexpr bool Ring = Highpass && !Skip && requires { L::KeepsInputsInL1; };
    alignas(64) double ring[Ring ? 2 : 1][Ring ? Chains * W : 1];
    double* now = ring[0];
    double* next = ring[Ring ? 1 : 0];
    if constexpr (Ring)
        for (int j = 0; j < Chains; ++j) {
            L::storeRun(now + j * W, before[j]);
            L::storeRun(next + j * W, last[j]);
        }

    // One step of chain j on its lanes' inputs x.  KeepFloats: the binary32
    // inputs are kept as read too (under propagate, for the last two rows,
    // which the states keep; SuperSmoother's pair sum needs the last always).
    auto step = [&](int j, F x, auto keepFloats) noexcept -> F {
        constexpr bool KeepFloats = decltype(keepFloats)::value;
        const int q = Shared ? 0 : j;
        D term;
        if constexpr (Ring) {
            const D current = widen(x);
            term = highpassInputTerm(current, L::loadRun(next + j * W), L::loadRun(now + j * W), gain[q]);
            L::storeRun(now + j * W, current);
        } else if constexpr (Highpass) {
            term = highpassInputTerm(widen(x), last[j], before[j], gain[q]);
        } else if constexpr (Merged) {
            term = superSmootherPairSum(x, lastFloat[j]) * gain[q];
        } else {
            term = superSmootherInputTerm(x, lastFloat[j], gain[q]);
        }
        if constexpr (!Skip) {
            const F stored = feedThroughPolesWith(term, previous[j], feedback1[q], olderProduct[j]);
            olderProduct[j] = olderThroughPole(previous[j], feedback2[q]);
            if constexpr (KeepFloats) older[j] = previous[j];  // the states keep it
            previous[j] = widen(stored);
            if constexpr (Highpass && !Ring) {
                before[j] = last[j];
                last[j] = widen(x);
            }
            if constexpr (KeepFloats || !Highpass) {
                if constexpr (KeepFloats) beforeFloat[j] = lastFloat[j];
                lastFloat[j] = x;
            }
            return stored;
        } else {
            const F stored = feedThroughPoles(term, previous[j], older[j], feedback1[q], feedback2[q]);
            if constexpr (Highpass)
                return skipNanLanes<L>(x, stored, previous[j], older[j], last[j], before[j], widen(x), taken[j]);
            else
                return skipNanLanes<L>(x, stored, previous[j], older[j], lastFloat[j], beforeFloat[j], x, taken[j]);
        }
    };

    // SuperSmoother under propagate on the panel itself, where the lanes
    // ask for it: when the group's outputs lie apart from its inputs, the
    // rows of a block after its first take their pair sums' last inputs
    // from the row before, read again (rereadRows), so that the last inputs
    // hold no registers and every chain's input term is formed before the
    // recursions.  Eight chains only just cover the recursion's latency;
    // on a Zen 5 core this loop runs a tenth faster than the one below,
    // which keeps the last inputs in registers and moves them each row.
    constexpr bool Rereads =
        !Highpass && !Skip && std::is_same_v<Rows, PanelRows> && requires { L::RereadsLastRow; };

    // Under propagate the states keep the last two inputs as read, so the
    // last two rows keep the binary32 inputs; the rows before them do not.
    const std::int32_t plainTo = Skip ? to : (to - from > 2 ? to - 2 : from);
    for (std::int32_t t = from; t < to;) {
        const std::int32_t start = t, end = rows.blockEnd(t, to);
        const RowCursor r = rows.open(start, end);
        const float* in = r.in;
        float* out = r.out;
        if constexpr (Rereads) {
            if (smaller(plainTo, end) - start > 2 && rowsApart<L, Chains>(r, end - start)) {
                // The first row takes the last inputs from the registers
                // (the states' own, or the block before's), the next ones
                // from the row before; the rows after them find the last
                // inputs in the registers again.
TWOPOLE_UNROLLED
                for (int j = 0; j < Chains; ++j) {
                    const F x = L::loadRun(in + j * W);
                    L::storeRun(out + j * W, step(j, x, std::false_type{}));
                }
                in += r.inputStride;
                out += r.outputStride;
                const std::int32_t again = smaller(plainTo, end) - (t + 1);
                rereadRows<L, Chains, Merged>(in, r.inputStride, out, r.outputStride, again, gain, feedback1,
                                              feedback2, previous, olderProduct);
                t += 1 + again;
                in += again * r.inputStride;
                out += again * r.outputStride;
TWOPOLE_UNROLLED
                for (int j = 0; j < Chains; ++j) lastFloat[j] = L::loadRun(in - r.inputStride + j * W);
            }
        }
        for (; t < smaller(plainTo, end); ++t) {
TWOPOLE_UNROLLED
            for (int j = 0; j < Chains; ++j) {
                const F x = L::loadRun(in + j * W);
                L::storeRun(out + j * W, step(j, x, std::false_type{}));
            }
            in += r.inputStride;
            out += r.outputStride;
            turnRing(now, next);
        }
        for (; t < end; ++t) {
TWOPOLE_UNROLLED
            for (int j = 0; j < Chains; ++j) {
                const F x = L::loadRun(in + j * W);
                L::storeRun(out + j * W, step(j, x, std::true_type{}));
            }
            in += r.inputStride;
            out += r.outputStride;
            turnRing(now, next);
        }
        rows.close(start, end);
    }

    for (int j = 0; j < Chains; ++j) {
        TwoPoleState* s[W];
        for (int l = 0; l < W; ++l) s[l] = rows.state(j * W + l);
        // The outputs go back as the stored binary32 values, exactly; the
        // inputs as read (under skip no NaN sample enters the history, and
        // Highpass's widened inputs narrow back exactly, a loaded NaN aside).
        L::scatter(s, &TwoPoleState::previousOutput, narrow(previous[j]));
        L::scatter(s, &TwoPoleState::olderOutput, narrow(older[j]));
        if constexpr (Skip && Highpass) {
            LoadedInputs<W> loaded;
            loaded.remember(s);
            L::scatter(s, &TwoPoleState::lastInput, narrow(last[j]));
            L::scatter(s, &TwoPoleState::inputBefore, narrow(before[j]));
            loaded.restore(s);
        } else {
            L::scatter(s, &TwoPoleState::lastInput, lastFloat[j]);
            L::scatter(s, &TwoPoleState::inputBefore, beforeFloat[j]);
        }
        if constexpr (Skip)
            L::addSamples(s, taken[j]);
        else
            L::addSamples(s, splat<D>(static_cast<double>(to - from)));
    }
}

// A group of `chains` vectors (at most Chains), with the variant its states
// allow.
template <class L, int Chains, bool Highpass, bool Skip, class Rows = PanelRows>
void runColumnChains(int chains, const Columns& c, std::int32_t k0, std::int32_t from, std::int32_t to,
                     const Rows& rows) noexcept {
    if constexpr (Chains > 1) {
        if (chains < Chains) {
            runColumnChains<L, Chains - 1, Highpass, Skip>(chains, c, k0, from, to, rows);
            return;
        }
    }
    const std::int32_t n = Chains * L::Width;
    bool shared = true, merges = true;
    for (std::int32_t m = 0; m < n; ++m) {
        shared = shared && sameCoefficients(*rows.state(m), *rows.state(0));
        merges = merges && gainMergesWithHalf(rows.state(m)->gain);
    }
    if constexpr (Highpass) {
        if (shared) runColumnGroup<L, Chains, true, Skip, false, true>(c, k0, from, to, rows);
        else runColumnGroup<L, Chains, true, Skip, false, false>(c, k0, from, to, rows);
    } else {
        if (shared && merges) runColumnGroup<L, Chains, false, Skip, true, true>(c, k0, from, to, rows);
        else if (merges) runColumnGroup<L, Chains, false, Skip, true, false>(c, k0, from, to, rows);
        else if (shared) runColumnGroup<L, Chains, false, Skip, false, true>(c, k0, from, to, rows);
        else runColumnGroup<L, Chains, false, Skip, false, false>(c, k0, from, to, rows);
    }
}

// The states [k0, k0 + n), all of one routine and policy, each seeded by
// row start[k]: whole groups of Chains vectors, then one group of the
// vectors left, then the last few states alone.
template <class L, int Chains, bool Highpass, bool Skip>
void runColumnRun(const Columns& c, std::int32_t k0, std::int32_t n, const std::int32_t* start,
                  std::int32_t count) noexcept {
    constexpr int W = L::Width;
    std::int32_t k = k0;
    const std::int32_t end = k0 + n;
    const int balanced = static_cast<int>(balancedChains(n - n % W, W, Chains));
    while (end - k >= W) {
        const int chains = static_cast<int>(smaller(balanced, (end - k) / W));
        const std::int32_t size = chains * W;
        // The group starts where its last state's seeds ended; the others
        // catch up alone.
        std::int32_t from = 0;
        for (std::int32_t m = k; m < k + size; ++m) from = start[m - k0] > from ? start[m - k0] : from;
        for (std::int32_t m = k; m < k + size; ++m) advanceAlone(c, m, start[m - k0], from);
        if (count - from > 0) runColumnChains<L, Chains, Highpass, Skip>(chains, c, k, from, count, PanelRows{c, k});
        k += size;
    }
    for (; k < end; ++k) advanceAlone(c, k, start[k - k0], count);
}

template <class L, int HighpassChains, int SmootherChains>
void advanceColumnsIn(TwoPoleState* states, std::int32_t stateCount, const float* input,
                      std::ptrdiff_t inputRowStride, std::int32_t count, float* output,
                      std::ptrdiff_t outputRowStride) noexcept {
    if (stateCount <= 0 || count <= 0) return;
    if (count < MinimumColumnRows) {
        // One row at a time through the live case: every state takes its
        // one sample of the row.
        for (std::int32_t t = 0; t < count; ++t)
            advanceEachByOneIn<L>(states, stateCount, input + t * inputRowStride, 1, output + t * outputRowStride,
                                  1);
        return;
    }
    const Columns c{states, input, inputRowStride, output, outputRowStride};
    // A wide panel goes row by row (stream/kernels/columns_by_row.hpp) when it can.
    if (advanceColumnsByRow<L>(states, stateCount, input, inputRowStride, count, output, outputRowStride,
                               [&c](std::int32_t k, std::int32_t from, std::int32_t to) noexcept {
                                   advanceAlone(c, k, from, to);
                               }))
        return;
    // Runs of neighbouring states of one kind, each state first through its
    // seeds alone (at most two rows, more only under skip after leading NaNs).
    constexpr std::int32_t Batch = 256;
    std::int32_t start[Batch];
    std::int32_t k = 0;
    while (k < stateCount) {
        const TwoPoleState& head = states[k];
        std::int32_t n = 0;
        while (k + n < stateCount && n < Batch && states[k + n].routine == head.routine &&
               states[k + n].nanPolicy == head.nanPolicy) {
            TwoPoleState& s = states[k + n];
            std::int32_t t = 0;
            while (s.samples < 2 && t < count) {
                advanceAlone(c, k + n, t, t + 1);
                ++t;
            }
            start[n++] = t;
        }
        if (runsHighpass(head)) {
            if (runsSkip(head)) runColumnRun<L, HighpassChains, true, true>(c, k, n, start, count);
            else runColumnRun<L, HighpassChains, true, false>(c, k, n, start, count);
        } else {
            if (runsSkip(head)) runColumnRun<L, SmootherChains, false, true>(c, k, n, start, count);
            else runColumnRun<L, SmootherChains, false, false>(c, k, n, start, count);
        }
        k += n;
    }
}

}  // namespace TWOPOLE_LANE_NAMESPACE
}  // namespace twopole::stream
