// The many-states kernels on the NEON lanes, two states a vector: the
// default of every aarch64 build.  The chain counts are SSE2's, which has
// as many lanes; aarch64 has twice its vector registers, and the counts are
// not measured there.
#include "stream/isa/neon/lanes.hpp"

#define TWOPOLE_LANE_NAMESPACE neon
#include "stream/kernels/columns_kernel.hpp"
#include "stream/dispatch/kernels.hpp"
#include "stream/kernels/rows_routing.hpp"

namespace twopole::stream::neon {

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

}  // namespace twopole::stream::neon
