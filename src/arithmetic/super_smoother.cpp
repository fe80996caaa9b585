#include "arithmetic/array_overlap.hpp"
#include "arithmetic/coefficients.hpp"
#include "arithmetic/recursions.hpp"
#include "arithmetic/step.hpp"

namespace twopole {

namespace {

// Steps 2 .. count-1.  As in the highpass, the fed-back outputs stay in
// registers (they are the values just stored).  When the arrays overlap,
// input[i - 1] is read after output[i - 1] has been stored, because it may be
// that output; when they do not, each input is read once and carried.
template <bool ArraysOverlap>
void superSmootherSteps(const float* input, std::int32_t count, float* output, double gain,
                        const TwoPoleCoefficients& c, float older, float previous) noexcept {
    float inputLast = ArraysOverlap ? 0.0f : input[1];
    for (std::int32_t i = 2; i < count; ++i) {
        if constexpr (ArraysOverlap) inputLast = input[i - 1];
        const float current = input[i];
        const double term = superSmootherInputTerm(current, inputLast, gain);
        const float stored = feedThroughPoles(term, widen(previous), widen(older), c.feedback1, c.feedback2);
        output[i] = stored;
        older = previous;
        previous = stored;
        if constexpr (!ArraysOverlap) inputLast = current;
    }
}

}  // namespace

void runSuperSmoother(const float* input, std::int32_t period, std::int32_t count,
                      float* output) noexcept {
    // The coefficients are computed on every call, also for count <= 0: the
    // routine keeps nothing between calls.
    const TwoPoleCoefficients c = computeTwoPoleCoefficients(period);
    const double gain = superSmootherGain(c.feedback1, c.feedback2);

    if (count <= 0) return;
    const float first = copySampleBits(input, output);
    if (count == 1) return;
    const float second = copySampleBits(input + 1, output + 1);
    if (count == 2) return;

    if (arraysOverlap(input, output, count))
        superSmootherSteps<true>(input, count, output, gain, c, first, second);
    else
        superSmootherSteps<false>(input, count, output, gain, c, first, second);
}

}  // namespace twopole
