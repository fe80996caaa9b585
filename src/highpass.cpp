#include "coefficients.hpp"
#include "recursions.hpp"

namespace twopole {

void runHighpass(const float* input, std::int32_t period, std::int32_t count,
                 float* output) noexcept {
    // The coefficients are computed on every call, also for count <= 0: the
    // routine keeps nothing between calls.
    const TwoPoleCoefficients c = computeTwoPoleCoefficients(period);
    // 4 * gain = 1 + feedback1 - feedback2 puts the gain at exactly 1 at the
    // Nyquist frequency; the grouping is part of the result.
    const double gain = ((1.0 + c.feedback1) - c.feedback2) / 4.0;

    // The seeds are +0.0 and the input is not read for them.
    if (count <= 0) return;
    output[0] = 0.0f;
    if (count == 1) return;
    output[1] = 0.0f;

    // The two fed-back outputs stay in registers: they are exactly the binary32
    // values just stored, since only this call writes `output`, and keeping
    // them out of memory takes a store-to-load round trip off the recursion's
    // critical path.  The input terms, however, are read after the previous
    // store, because `input` may be `output` itself.
    float older = 0.0f;
    float previous = 0.0f;
    for (std::int32_t i = 2; i < count; ++i) {
        // One binary64 operation per line, in this order; the second
        // difference is formed in binary64 so that exactly collinear inputs
        // give exactly zero and large inputs cannot overflow it.
        double t = static_cast<double>(input[i]) - static_cast<double>(input[i - 1]) * 2.0;
        t = t + static_cast<double>(input[i - 2]);
        t = t * gain;
        t = t + static_cast<double>(previous) * c.feedback1;
        t = t + static_cast<double>(older) * c.feedback2;
        const float stored = static_cast<float>(t);
        output[i] = stored;
        older = previous;
        previous = stored;
    }
}

}  // namespace twopole
