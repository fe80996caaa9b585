// The kernels of each instruction set, each set in a translation unit of its
// own (isa/<set>/kernel_<set>.cpp) compiled for that set only, with
// everything it defines in the namespace of its name.  A set is added with
// its folder isa/<set>/ (its lanes.hpp and kernel_<set>.cpp), a VectorPath
// value and a line of the path table in advance_many.cpp.
#pragma once

#include "twopole_stream.h"

#include <cstddef>
#include <cstdint>

namespace twopole::stream {

// Both layouts share one signature: for rows the strides are those between
// the states' rows; for columns, those between the rows of samples.
using ManyStatesKernel = void (*)(TwoPoleState* states, std::int32_t stateCount, const float* input,
                                  std::ptrdiff_t inputStride, std::int32_t count, float* output,
                                  std::ptrdiff_t outputStride) noexcept;

struct PathKernels {
    ManyStatesKernel rows;     // TwoPoleAdvanceMany
    ManyStatesKernel columns;  // TwoPoleAdvanceColumns
};

#if defined(TWOPOLE_HAVE_PORTABLE_KERNEL)
namespace portable { extern const PathKernels kernels; }
#endif
#if defined(TWOPOLE_HAVE_SSE2_KERNEL)
namespace sse2 { extern const PathKernels kernels; }
#endif
#if defined(TWOPOLE_HAVE_AVX2_KERNEL)
namespace avx2 { extern const PathKernels kernels; }
#endif
#if defined(TWOPOLE_HAVE_AVX512_KERNEL)
namespace avx512 { extern const PathKernels kernels; }
#endif
#if defined(TWOPOLE_HAVE_SIMD128_KERNEL)
namespace simd128 { extern const PathKernels kernels; }
#endif
#if defined(TWOPOLE_HAVE_NEON_KERNEL)
namespace neon { extern const PathKernels kernels; }
#endif

}  // namespace twopole::stream
