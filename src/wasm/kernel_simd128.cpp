// The many-states driver of the WebAssembly build, on WebAssembly's 128-bit
// SIMD lanes.  The x86 kernels cannot exist there, so this file takes the
// place of kernel_portable.cpp in that build and is the path that
// TwoPoleAdvanceMany's dispatch names "portable" (the only one it offers
// outside x86).
#include "lanes_simd128.hpp"

#define TWOPOLE_LANE_NAMESPACE simd128
#include "lane_kernel.hpp"

#include "kernels.hpp"

namespace twopole::stream {

void advanceManyPortable(TwoPoleState* states, std::int32_t stateCount, const float* input, std::ptrdiff_t inputStride,
         std::int32_t count, float* output, std::ptrdiff_t outputStride) noexcept {
    simd128::advanceManyWith<simd128::Lanes, 2, 2>(states, stateCount, input, inputStride, count, output, outputStride);
}

}  // namespace twopole::stream
