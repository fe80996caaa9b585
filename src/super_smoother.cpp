#include "array_overlap.hpp"
#include "coefficients.hpp"
#include "recursions.hpp"

#include <bit>
#include <cstring>

namespace twopole {

namespace {

// Copies input[i] to output[i] as a 32-bit word, never through a floating-point
// register that could quiet a signalling NaN or touch its payload.
float copySeed(const float* input, float* output, std::int32_t i) noexcept {
    std::uint32_t word;
    std::memcpy(&word, input + i, sizeof word);
    std::memcpy(output + i, &word, sizeof word);
    return std::bit_cast<float>(word);
}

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
        // The pair sum is a binary32 addition: two inputs above about 1.7e38
        // overflow it to infinity, and that is part of the result.
        const float pairSum = current + inputLast;
        double t = static_cast<double>(pairSum) * gain;
        t = t / 2.0;
        const float stored = feedThroughPoles(t, previous, older, c);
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
    // gain + feedback1 + feedback2 = 1 is unit gain at zero frequency; the
    // grouping is part of the result.
    const double gain = (1.0 - c.feedback1) - c.feedback2;

    if (count <= 0) return;
    const float first = copySeed(input, output, 0);
    if (count == 1) return;
    const float second = copySeed(input, output, 1);
    if (count == 2) return;

    if (arraysOverlap(input, output, count))
        superSmootherSteps<true>(input, count, output, gain, c, first, second);
    else
        superSmootherSteps<false>(input, count, output, gain, c, first, second);
}

}  // namespace twopole
