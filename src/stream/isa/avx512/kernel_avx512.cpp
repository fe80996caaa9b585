// The many-states kernels on the AVX-512 lanes, eight states a vector, on
// processors that have AVX-512 F, DQ and VL (chosen at run time).  With 32
// vector registers, more chains fit than on AVX2.
#include "stream/isa/avx512/lanes.hpp"

#define TWOPOLE_LANE_NAMESPACE avx512
#include "stream/dispatch/kernels.hpp"
#include "stream/kernels/columns_kernel.hpp"
#include "stream/kernels/rows_routing.hpp"

namespace twopole::stream::avx512 {

namespace {

void advanceRows(TwoPoleState* states, std::int32_t stateCount, const float* input, std::ptrdiff_t inputStride,
                 std::int32_t count, float* output, std::ptrdiff_t outputStride) noexcept {
    advanceManyWith<Lanes, 8, 8>(states, stateCount, input, inputStride, count, output, outputStride);
}

void advanceColumns(TwoPoleState* states, std::int32_t stateCount, const float* input,
                    std::ptrdiff_t inputRowStride, std::int32_t count, float* output,
                    std::ptrdiff_t outputRowStride) noexcept {
    advanceColumnsIn<Lanes, 8, 8>(states, stateCount, input, inputRowStride, count, output, outputRowStride);
}

}  // namespace

extern const PathKernels kernels{advanceRows, advanceColumns};

}  // namespace twopole::stream::avx512
