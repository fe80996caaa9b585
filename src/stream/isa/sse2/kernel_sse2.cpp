// The many-states kernels on the SSE2 lanes, two states a vector: the
// baseline of every x86 build.
#include "stream/isa/sse2/lanes.hpp"

#define TWOPOLE_LANE_NAMESPACE sse2
#include "stream/kernels/columns_kernel.hpp"
#include "stream/dispatch/kernels.hpp"
#include "stream/kernels/rows_routing.hpp"

namespace twopole::stream::sse2 {

namespace {

void advanceRows(TwoPoleState* states, std::int32_t stateCount, const float* input, std::ptrdiff_t inputStride,
                 std::int32_t count, float* output, std::ptrdiff_t outputStride) noexcept {
    advanceManyWith<Lanes, 3, 4, 4>(states, stateCount, input, inputStride, count, output, outputStride);
}

void advanceColumns(TwoPoleState* states, std::int32_t stateCount, const float* input,
                    std::ptrdiff_t inputRowStride, std::int32_t count, float* output,
                    std::ptrdiff_t outputRowStride) noexcept {
    advanceColumnsIn<Lanes, 5, 6>(states, stateCount, input, inputRowStride, count, output, outputRowStride);
}

}  // namespace

extern const PathKernels kernels{advanceRows, advanceColumns};

}  // namespace twopole::stream::sse2
