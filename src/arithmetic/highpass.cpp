#include "arithmetic/array_overlap.hpp"
#include "arithmetic/coefficients.hpp"
#include "arithmetic/recursions.hpp"
#include "arithmetic/step.hpp"

namespace twopole {

namespace {

// Steps 2 .. count-1.  The two fed-back outputs stay in registers: they are
// exactly the binary32 values just stored, since only this call writes
// `output`, and keeping them out of memory takes a store-to-load round trip
// off the recursion's critical path.
//
// When the arrays overlap (in place, for one), the input terms at i - 1 and
// i - 2 must be read from memory after the previous stores, because they may
// be outputs already written.  When they do not, each input is read once and
// carried in registers, which gives the same values without reading memory
// that was just written (at the same offset within a page, such reads can
// stall behind the store on some processors).
template <bool ArraysOverlap>
void highpassSteps(const float* input, std::int32_t count, float* output, double gain,
                   const TwoPoleCoefficients& c) noexcept {
    float older = 0.0f;
    float previous = 0.0f;
    double inputBefore = ArraysOverlap ? 0.0 : static_cast<double>(input[0]);
    double inputLast = ArraysOverlap ? 0.0 : static_cast<double>(input[1]);
    for (std::int32_t i = 2; i < count; ++i) {
        if constexpr (ArraysOverlap) {
            inputBefore = static_cast<double>(input[i - 2]);
            inputLast = static_cast<double>(input[i - 1]);
        }
        const double current = static_cast<double>(input[i]);
        const double term = highpassInputTerm(current, inputLast, inputBefore, gain);
        const float stored = feedThroughPoles(term, widen(previous), widen(older), c.feedback1, c.feedback2);
        output[i] = stored;
        older = previous;
        previous = stored;
        if constexpr (!ArraysOverlap) {
            inputBefore = inputLast;
            inputLast = current;
        }
    }
}

}  // namespace

void runHighpass(const float* input, std::int32_t period, std::int32_t count, float* output) noexcept {
    // The coefficients are computed on every call, also for count <= 0: the
    // routine keeps nothing between calls.
    const TwoPoleCoefficients c = computeTwoPoleCoefficients(period);
    const double gain = highpassGain(c.feedback1, c.feedback2);

    // The seeds are +0.0 and the input is not read for them.
    if (count <= 0) return;
    output[0] = 0.0f;
    if (count == 1) return;
    output[1] = 0.0f;
    if (count == 2) return;

    if (arraysOverlap(input, output, count))
        highpassSteps<true>(input, count, output, gain, c);
    else
        highpassSteps<false>(input, count, output, gain, c);
}

}  // namespace twopole
