// The many-states driver on the NEON lanes, two states a vector: the
// default of every aarch64 build.
#include "lanes_neon.hpp"

#define TWOPOLE_LANE_NAMESPACE neon
#include "lane_kernel.hpp"

#include "kernels.hpp"

namespace twopole::stream {

// The chain counts of SSE2, which has as many lanes (aarch64 has twice its
// registers; the counts are not measured there).
void advanceManyNeon(TwoPoleState* states, std::int32_t stateCount, const float* input, std::ptrdiff_t inputStride,
         std::int32_t count, float* output, std::ptrdiff_t outputStride) noexcept {
    neon::advanceManyWith<neon::Lanes, 3, 4, 4>(states, stateCount, input, inputStride, count, output, outputStride);
}

}  // namespace twopole::stream
