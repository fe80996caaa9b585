// The columns kernel of TwoPoleAdvanceColumns, for one instruction set: many
// states held time-major, row t holding one sample of every state.
#pragma once

#include "stream/kernel_basics.hpp"
#include "stream/live_kernel.hpp"
#include "twopole_stream.h"

#include <cstddef>
#include <cstdint>

namespace twopole::stream {
namespace TWOPOLE_LANE_NAMESPACE {

// One row at a time through the live case: every state takes its one sample
// of the row, so a row is exactly the live case with neighbouring samples.
template <class L>
void advanceColumnsIn(TwoPoleState* states, std::int32_t stateCount, const float* input,
                      std::ptrdiff_t inputRowStride, std::int32_t count, float* output,
                      std::ptrdiff_t outputRowStride) noexcept {
    if (stateCount <= 0) return;
    for (std::int32_t t = 0; t < count; ++t)
        advanceEachByOneIn<L>(states, stateCount, input + t * inputRowStride, 1, output + t * outputRowStride, 1);
}

}  // namespace TWOPOLE_LANE_NAMESPACE
}  // namespace twopole::stream
