#include "state.hpp"

#include "coefficients.hpp"
#include "step.hpp"

namespace twopole::stream {

namespace {

// Shifts one taken sample and its output into the state's history, as bit
// copies (a seed may be a signalling NaN, which must stay one).
void remember(TwoPoleState& state, const float* input, const float* output) noexcept {
    state.inputBefore = state.lastInput;
    std::memcpy(&state.lastInput, input, sizeof(float));
    state.olderOutput = state.previousOutput;
    std::memcpy(&state.previousOutput, output, sizeof(float));
    ++state.samples;
}

// The seeds are the routines' own: +0.0 for Highpass (the input is only
// remembered), the input copied bit for bit for SuperSmoother.  The sample
// is read before the output is written, since `output` may be `input`.
void takeSeed(TwoPoleState& state, const float* input, float* output) noexcept {
    float sample;
    copySampleBits(input, &sample);
    if (isHighpass(state))
        *output = 0.0f;
    else
        copySampleBits(&sample, output);
    remember(state, &sample, output);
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
    state.samples += Skip ? taken : count;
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

float peek(const TwoPoleState& state, float input) noexcept {
    TwoPoleState next = state;
    float output;
    advance(next, &input, 1, &output);
    return output;
}

}  // namespace twopole::stream
