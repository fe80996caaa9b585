#include "stream/warmup/warmup.hpp"

#include "arithmetic/coefficients.hpp"

#include <cmath>

namespace twopole::stream {

// From the third output on, a run started late and one started earlier see
// the same samples, so their difference is the poles' free response alone:
//   |e[n]| <= K decay^n max(|e[0]|, |e[1]|),  K = (1 + decay) / (decay |sin(angle)|)
// and every output from n on carries at most `tolerance` of it once
// K decay^n <= tolerance.  -ln(decay) is exactly the argument that the
// coefficients hand to exp(), so the count rests on their own constants,
// each binary64 operation once and in this order (docs/warmup.md).
std::int64_t warmupCount(std::int32_t routine, std::int32_t period, double tolerance) noexcept {
    if (routine != 1 && routine != 2) return -1;
    if (period <= 0) return -1;                                     // period 0 gives NaN; below, no settling
    if (!(tolerance > 0.0 && tolerance < 1.0)) return -1;           // NaN fails both
    const double p = static_cast<double>(period);
    const double exponent = DecayNumerator / p;                     // ln(decay)
    const double decay = std::exp(exponent);
    const double angle = (AngleNumeratorDegrees / p) * DegreesToRadians;
    const double bound = (1.0 + decay) / (decay * std::fabs(std::sin(angle)));
    const double count = std::ceil((std::log(bound) - std::log(tolerance)) / -exponent);
    // The two seeds always stand on no history.  The largest count (period
    // 2^31 - 1, the smallest positive tolerance) is about 3.7e11: exact here.
    return count < 2.0 ? 2 : static_cast<std::int64_t>(count);
}

}  // namespace twopole::stream
