// The many-states driver on the sse2 lanes.
#include "lanes_sse2.hpp"

#define TWOPOLE_LANE_NAMESPACE sse2
#include "lane_kernel.hpp"

#include "kernels.hpp"

namespace twopole::stream {

// Callers see this declaration only where TWOPOLE_HAVE_SSE2_KERNEL is defined.
void advanceManySse2(TwoPoleState* states, std::int32_t stateCount, const float* input, std::ptrdiff_t inputStride,
         std::int32_t count, float* output, std::ptrdiff_t outputStride) noexcept {
    // Chain counts: with two lanes a vector, 3 chains group 6 states and 4 group 8.
    sse2::advanceManyWith<sse2::Lanes, 3, 4, 4>(states, stateCount, input, inputStride, count, output, outputStride);
}

}  // namespace twopole::stream
