// The many-states driver on the portable lanes.
#include "lanes_portable.hpp"

// Defined ahead of the kernel headers, which open their namespace under this name.
#define TWOPOLE_LANE_NAMESPACE portable
#include "lane_kernel.hpp"

#include "kernels.hpp"

namespace twopole::stream {

// Declared in kernels.hpp without a condition, unlike the SSE2 and AVX2 drivers.
void advanceManyPortable(TwoPoleState* states, std::int32_t stateCount, const float* input, std::ptrdiff_t inputStride,
         std::int32_t count, float* output, std::ptrdiff_t outputStride) noexcept {
    // The chain counts set how many states advance together, not the bits each one gets.
    portable::advanceManyWith<portable::Lanes, 4, 4>(states, stateCount, input, inputStride, count, output, outputStride);
}

}  // namespace twopole::stream
