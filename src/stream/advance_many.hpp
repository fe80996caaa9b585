// Many states at once: the dispatch to the widest SIMD path this processor
// runs, chosen once.
#pragma once

#include "twopole_stream.h"

#include <cstddef>
#include <cstdint>

namespace twopole::stream {

void advanceMany(TwoPoleState* states, std::int32_t stateCount, const float* input, std::ptrdiff_t inputStride,
                 std::int32_t count, float* output, std::ptrdiff_t outputStride) noexcept;

// Many states held time-major: row t holds one sample of each state.
void advanceColumns(TwoPoleState* states, std::int32_t stateCount, const float* input,
                    std::ptrdiff_t inputRowStride, std::int32_t count, float* output,
                    std::ptrdiff_t outputRowStride) noexcept;

// The paths, widest last.  Each gives the same bits; they differ in speed.
enum class VectorPath { Portable, Sse2, Avx2 };

// The path advanceMany uses: the widest the processor and the build offer,
// or the one named by the TWOPOLE_SIMD environment variable ("portable",
// "sse2" or "avx2"), when the processor runs it.  Chosen on first use.
VectorPath selectedPath() noexcept;
const char* pathName(VectorPath path) noexcept;

using AdvanceManyKernel = void (*)(TwoPoleState* states, std::int32_t stateCount, const float* input,
                                   std::ptrdiff_t inputStride, std::int32_t count, float* output,
                                   std::ptrdiff_t outputStride) noexcept;

// The kernel of one path, or null where this build or processor lacks it.
AdvanceManyKernel kernelFor(VectorPath path) noexcept;

}  // namespace twopole::stream
