// The live case, one new sample for each of many states, for one
// instruction set: the one home of it for every entry point (rows with count
// 1, and each row of the columns layout where no longer run pays).
#pragma once

#include "arithmetic/step.hpp"
#include "stream/kernels/kernel_basics.hpp"
#include "stream/state/sample_count.hpp"
#include "stream/state/state.hpp"
#include "twopole_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace twopole::stream {
namespace TWOPOLE_LANE_NAMESPACE {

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

// One state's plain step (seeds taken, sample not a skipped NaN), on one
// lane: for the states of a run that the vector does not take.
inline void stepPlainOne(TwoPoleState& s, const float* x, float* y) noexcept {
    const OneFloat current{*x};
    const OneFloat last{s.lastInput};
    const OneDouble term = runsHighpass(s)
                               ? highpassInputTerm(widen(current), widen(last), widen(OneFloat{s.inputBefore}),
                                                   OneDouble{s.gain})
                               : superSmootherInputTerm(current, last, OneDouble{s.gain});
    const OneFloat stored = feedThroughPoles(term, widen(OneFloat{s.previousOutput}), widen(OneFloat{s.olderOutput}),
                                             OneDouble{s.feedback1}, OneDouble{s.feedback2});
    *y = stored.v;
    s.olderOutput = s.previousOutput;
    s.previousOutput = stored.v;
    s.inputBefore = s.lastInput;
    s.lastInput = current.v;
    s.samples = samplesAfter(s.samples, 1);
}

inline bool takesPlainStep(const TwoPoleState& s, const float* x) noexcept {
    if (s.samples < 2) return false;
    if (!runsSkip(s)) return true;
    std::uint32_t word;
    std::memcpy(&word, x, sizeof word);
    return (word & 0x7fffffffu) <= 0x7f800000u;
}

// States one at a time: the plain step here, seeds and skipped NaNs on the
// scalar path of state.cpp.  Kept out of line, so that the vector loop that
// seldom calls it stays small.
#if defined(__GNUC__)
[[gnu::noinline]]
#endif
inline void stepEachAlone(TwoPoleState* s, std::int32_t n, const float* x, std::ptrdiff_t inputStride, float* y,
                          std::ptrdiff_t outputStride) noexcept {
    for (std::int32_t l = 0; l < n; ++l) {
        const float* xl = x + l * inputStride;
        float* yl = y + l * outputStride;
        if (takesPlainStep(s[l], xl)) stepPlainOne(s[l], xl, yl);
        else advance(s[l], xl, 1, yl);
    }
}

// Which of the run's states run Highpass, one bit a lane, or -1 if any of
// them does not take the plain step.
template <int W>
inline int plainRunHighpassLanes(const TwoPoleState* s, const float* x, std::ptrdiff_t stride) noexcept {
    int highpass = 0;
    for (int l = 0; l < W; ++l) {
        // Seeds taken, and the count short of its maximum, so that the vector
        // step may simply count one more.
        if (static_cast<std::uint64_t>(s[l].samples - 2) >= static_cast<std::uint64_t>(TWOPOLE_SAMPLES_MAX - 2))
            return -1;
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
        if constexpr (W <= 2) {
            // Two lanes that mix the routines would do both terms' work for
            // two states: no less than the one-lane steps, so those take them.
            if (s[0].routine != s[W - 1].routine) {
                for (int l = 0; l < W; ++l) {
                    const float* xl = x + l * inputStride;
                    float* yl = y + l * outputStride;
                    if (takesPlainStep(s[l], xl)) stepPlainOne(s[l], xl, yl);
                    else advance(s[l], xl, 1, yl);
                }
                continue;
            }
        }
        const int highpass = plainRunHighpassLanes<W>(s, x, inputStride);
        if (highpass < 0) {
            stepEachAlone(s, W, x, inputStride, y, outputStride);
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
        for (int l = 0; l < W; ++l) ++s[l].samples;  // short of the maximum, as checked
    }
    stepEachAlone(states + k, stateCount - k, input + k * inputStride, inputStride, output + k * outputStride,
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
        stepEachAlone(states, stateCount, input, inputStride, output, outputStride);
    }
}

}  // namespace TWOPOLE_LANE_NAMESPACE
}  // namespace twopole::stream
