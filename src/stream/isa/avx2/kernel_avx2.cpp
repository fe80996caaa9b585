// The many-states kernels on the AVX2 lanes, four states a vector, on
// processors that have AVX2 (chosen at run time).
#include "stream/isa/avx2/lanes.hpp"

#define TWOPOLE_LANE_NAMESPACE avx2
#include "stream/kernels/columns_kernel.hpp"
#include "stream/dispatch/kernels.hpp"
#include "stream/kernels/rows_routing.hpp"
#include "stream/isa/avx2/smoother_tiles.hpp"

namespace twopole::stream::avx2 {

namespace {

void advanceRows(TwoPoleState* states, std::int32_t stateCount, const float* input, std::ptrdiff_t inputStride,
                 std::int32_t count, float* output, std::ptrdiff_t outputStride) noexcept {
    advanceManyWith<Lanes, 4, 4, 8, 8>(states, stateCount, input, inputStride, count, output, outputStride);
}

void advanceColumns(TwoPoleState* states, std::int32_t stateCount, const float* input,
                    std::ptrdiff_t inputRowStride, std::int32_t count, float* output,
                    std::ptrdiff_t outputRowStride) noexcept {
    advanceColumnsIn<Lanes, 4, 8>(states, stateCount, input, inputRowStride, count, output, outputRowStride);
}

}  // namespace

extern const PathKernels kernels{advanceRows, advanceColumns};

}  // namespace twopole::stream::avx2
