#include "stream/state/state.hpp"

#include "arithmetic/coefficients.hpp"
#include "arithmetic/step.hpp"
#include "stream/state/sample_count.hpp"

namespace twopole::stream {

namespace {

// The seeds are the routines' own: +0.0 for Highpass, the input copied bit
// for bit for SuperSmoother.  Both shift into the state's history as bit
// copies (a seed may be a signalling NaN, which must stay one), and the
// input is read before the output is written, so `output` may be `input`.
void takeSeed(TwoPoleState& state, const float* input, float* output) noexcept {
    float sample;
    copySampleBits(input, &sample);
    copySampleBits(&state.lastInput, &state.inputBefore);
    copySampleBits(&sample, &state.lastInput);
    copySampleBits(&state.previousOutput, &state.olderOutput);
    if (isHighpass(state))
        state.previousOutput = 0.0f;
    else
        copySampleBits(&sample, &state.previousOutput);
    copySampleBits(&state.previousOutput, output);
    state.samples = samplesAfter(state.samples, 1);
}

// The steps after the seeds, with the history in registers as in the
// routines.  Each input is read before its output is written, so `output`
// may be exactly `input`.
template <bool Highpass, bool Skip>
void steps(TwoPoleState& state, const float* input, std::int32_t count, float* output) noexcept {
    const double gain = state.gain;
    const double feedback1 = state.feedback1;
    const double feedback2 = state.feedback2;
    float previous = state.previousOutput;
    float older = state.olderOutput;
    float last = state.lastInput;
    float before = state.inputBefore;
    std::int64_t taken = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        if constexpr (Skip) {
            if (isNanBits(input + i)) {
                copySampleBits(input + i, output + i);
                continue;
            }
        }
        const float current = input[i];
        double term;
        if constexpr (Highpass)
            term = highpassInputTerm(widen(current), widen(last), widen(before), gain);
        else
            term = superSmootherInputTerm(current, last, gain);
        const float stored = feedThroughPoles(term, widen(previous), widen(older), feedback1, feedback2);
        output[i] = stored;
        older = previous;
        previous = stored;
        before = last;
        last = current;
        ++taken;
    }
    state.previousOutput = previous;
    state.olderOutput = older;
    state.lastInput = last;
    state.inputBefore = before;
    state.samples = samplesAfter(state.samples, Skip ? taken : count);
}

}  // namespace

int start(TwoPoleState& state, std::int32_t routine, std::int32_t period, std::int32_t nanPolicy) noexcept {
    if (routine != TWOPOLE_HIGHPASS && routine != TWOPOLE_SUPER_SMOOTHER) return TWOPOLE_ERROR_ROUTINE;
    if (nanPolicy != TWOPOLE_NAN_PROPAGATE && nanPolicy != TWOPOLE_NAN_SKIP) return TWOPOLE_ERROR_NAN_POLICY;
    const TwoPoleCoefficients c = computeTwoPoleCoefficients(period);
    TwoPoleState fresh{};
    fresh.gain = routine == TWOPOLE_HIGHPASS ? highpassGain(c.feedback1, c.feedback2)
                                             : superSmootherGain(c.feedback1, c.feedback2);
    fresh.feedback1 = c.feedback1;
    fresh.feedback2 = c.feedback2;
    fresh.routine = routine;
    fresh.period = period;
    fresh.nanPolicy = nanPolicy;
    state = fresh;
    return TWOPOLE_OK;
}

std::int32_t advanceThroughSeeds(TwoPoleState& state, const float* input, std::int32_t count,
                                 float* output) noexcept {
    std::int32_t i = 0;
    while (state.samples < 2 && i < count) {
        if (skipsNan(state) && isNanBits(input + i))
            copySampleBits(input + i, output + i);
        else
            takeSeed(state, input + i, output + i);
        ++i;
    }
    return i;
}

void advance(TwoPoleState& state, const float* input, std::int32_t count, float* output) noexcept {
    if (count <= 0) return;
    const std::int32_t seeded = advanceThroughSeeds(state, input, count, output);
    input += seeded;
    output += seeded;
    count -= seeded;
    if (count == 0) return;
    const bool skip = skipsNan(state);
    if (isHighpass(state)) {
        if (skip) steps<true, true>(state, input, count, output);
        else steps<true, false>(state, input, count, output);
    } else {
        if (skip) steps<false, true>(state, input, count, output);
        else steps<false, false>(state, input, count, output);
    }
}

namespace {

// Whether a state takes its next sample on the plain step: its seeds taken,
// and the sample not a NaN that it skips.
inline bool takesPlainStep(const TwoPoleState& s, const float* x) noexcept {
    return s.samples >= 2 && !(skipsNan(s) && isNanBits(x));
}

// One sample for one state; seeds and skipped NaNs take the general path.
inline void stepOne(TwoPoleState& s, const float* x, float* y) noexcept {
    if (!takesPlainStep(s, x)) {
        advance(s, x, 1, y);
        return;
    }
    const float current = *x;
    const double term = isHighpass(s)
                            ? highpassInputTerm(widen(current), widen(s.lastInput), widen(s.inputBefore), s.gain)
                            : superSmootherInputTerm(current, s.lastInput, s.gain);
    const float stored = feedThroughPoles(term, widen(s.previousOutput), widen(s.olderOutput), s.feedback1,
                                          s.feedback2);
    *y = stored;
    s.olderOutput = s.previousOutput;
    s.previousOutput = stored;
    s.inputBefore = s.lastInput;
    s.lastInput = current;
    s.samples = samplesAfter(s.samples, 1);
}


}  // namespace

void advanceEachByOne(TwoPoleState* states, std::int32_t stateCount, const float* input,
                      std::ptrdiff_t inputStride, float* output, std::ptrdiff_t outputStride) noexcept {
    // The states are independent, so the processor overlaps their steps;
    // what limits this loop is the work per state, kept to the one step and
    // the history's shift.  (The SIMD paths step neighbouring states in
    // lanes, stream/kernels/live_kernel.hpp, and leave the rest to this loop.)
    for (std::int32_t k = 0; k < stateCount; ++k) stepOne(states[k], input + k * inputStride, output + k * outputStride);
}

float peek(const TwoPoleState& state, float input) noexcept {
    TwoPoleState next = state;
    float output;
    advance(next, &input, 1, &output);
    return output;
}

}  // namespace twopole::stream
