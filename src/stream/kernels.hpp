// The many-states kernels, one per instruction set, each in a translation
// unit of its own compiled for that instruction set only.
#pragma once

#include "twopole_stream.h"

#include <cstddef>
#include <cstdint>

namespace twopole::stream {

#define TWOPOLE_KERNEL(name)                                                                                 \
    void name(TwoPoleState* states, std::int32_t stateCount, const float* input, std::ptrdiff_t inputStride, \
              std::int32_t count, float* output, std::ptrdiff_t outputStride) noexcept

TWOPOLE_KERNEL(advanceManyPortable);
#if defined(TWOPOLE_HAVE_SSE2_KERNEL)
TWOPOLE_KERNEL(advanceManySse2);
#endif
#if defined(TWOPOLE_HAVE_AVX2_KERNEL)
TWOPOLE_KERNEL(advanceManyAvx2);
#endif

#undef TWOPOLE_KERNEL

}  // namespace twopole::stream
