// Many states at once: the dispatch to the widest SIMD path this processor
// runs, chosen once, for both layouts.
#pragma once

#include "stream/dispatch/kernels.hpp"
#include "twopole_stream.h"

#include <cstddef>
#include <cstdint>

namespace twopole::stream {

// Rows: state k's samples at input + k * inputStride.
void advanceMany(TwoPoleState* states, std::int32_t stateCount, const float* input, std::ptrdiff_t inputStride,
                 std::int32_t count, float* output, std::ptrdiff_t outputStride) noexcept;

// Columns, time-major: row t holds one sample of each state.
void advanceColumns(TwoPoleState* states, std::int32_t stateCount, const float* input,
                    std::ptrdiff_t inputRowStride, std::int32_t count, float* output,
                    std::ptrdiff_t outputRowStride) noexcept;

// The paths.  Each gives the same bits; they differ in speed.  A build has
// those its processor family offers: portable, sse2, avx2 and avx512 on
// x86; portable and neon on aarch64; simd128 alone in WebAssembly; portable
// elsewhere.  Narrowest first, within each family.
enum class VectorPath { Portable, Sse2, Avx2, Avx512, Simd128, Neon };
inline constexpr VectorPath AllPaths[] = {VectorPath::Portable, VectorPath::Sse2,    VectorPath::Avx2,
                                           VectorPath::Avx512,   VectorPath::Simd128, VectorPath::Neon};

// The path in use: the widest the processor and the build offer, or the one
// named by the TWOPOLE_SIMD environment variable (its pathName, in any case,
// with any white space around it), when the build has it and the processor
// runs it.  Chosen on first use.
VectorPath selectedPath() noexcept;
const char* pathName(VectorPath path) noexcept;
// Whether `wanted` (TWOPOLE_SIMD's value) names the path called `name`.
bool namesPath(const char* wanted, const char* name) noexcept;

// The kernels of one path, or null where this build or processor lacks it.
const PathKernels* kernelsFor(VectorPath path) noexcept;

}  // namespace twopole::stream
