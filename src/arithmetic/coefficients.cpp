#include "arithmetic/coefficients.hpp"

#include <cmath>

namespace twopole {

PoleArguments computePoleArguments(std::int32_t period) noexcept {
    const double p = static_cast<double>(period);  // exact for every 32-bit value
    // Divide, never multiply by a reciprocal: 1/p is itself rounded.
    const double decayExponent = DecayNumerator / p;
    // Division first, then the conversion to radians, as two roundings.
    const double angle = (AngleNumeratorDegrees / p) * DegreesToRadians;
    return {decayExponent, angle};
}

TwoPoleCoefficients computeTwoPoleCoefficients(std::int32_t period) noexcept {
    const PoleArguments arguments = computePoleArguments(period);
    const double decay = std::exp(arguments.decayExponent);
    const double feedback1 = (2.0 * decay) * std::cos(arguments.angle);
    const double feedback2 = (-decay) * decay;
    return {decay, feedback1, feedback2};
}

}  // namespace twopole
