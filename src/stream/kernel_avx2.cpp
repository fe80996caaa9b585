// The many-states driver on the avx2 lanes.
#include "lanes_avx2.hpp"

// Must precede lane_kernel.hpp: kernel_basics.hpp stops with an #error when the macro is unset.
#define TWOPOLE_LANE_NAMESPACE avx2
#include "lane_kernel.hpp"

#include "kernels.hpp"

namespace twopole::stream {

void advanceManyAvx2(TwoPoleState* states, std::int32_t stateCount, const float* input, std::ptrdiff_t inputStride,
         std::int32_t count, float* output, std::ptrdiff_t outputStride) noexcept {
    // Chain counts: at four doubles a vector, 3 chains group 12 states and 4 group 16.
    avx2::advanceManyWith<avx2::Lanes, 3, 4, 4>(states, stateCount, input, inputStride, count, output, outputStride);
}

}  // namespace twopole::stream
