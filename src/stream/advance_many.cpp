#include "advance_many.hpp"

#include "kernels.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#if defined(TWOPOLE_HAVE_AVX2_KERNEL)
#  if defined(_MSC_VER) && !defined(__clang__)
#    include <intrin.h>
#  else
#    include <cpuid.h>
#  endif
#endif

namespace twopole::stream {

namespace {

#if defined(TWOPOLE_HAVE_AVX2_KERNEL)
// AVX2 needs both the processor (CPUID leaf 7) and the operating system,
// which must save the 256-bit registers on a context switch (XCR0 bits 1
// and 2, readable once CPUID reports OSXSAVE).
bool processorRunsAvx2() noexcept {
    unsigned int regs1[4] = {}, regs7[4] = {};
#  if defined(_MSC_VER) && !defined(__clang__)
    int r[4];
    __cpuid(r, 0);
    if (r[0] < 7) return false;
    __cpuid(r, 1);
    std::memcpy(regs1, r, sizeof r);
    __cpuidex(r, 7, 0);
    std::memcpy(regs7, r, sizeof r);
#  else
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid(1, regs1[0], regs1[1], regs1[2], regs1[3]);
    __cpuid_count(7, 0, regs7[0], regs7[1], regs7[2], regs7[3]);
#  endif
    const bool osxsave = (regs1[2] & (1u << 27)) != 0;
    const bool avx = (regs1[2] & (1u << 28)) != 0;
    const bool avx2 = (regs7[1] & (1u << 5)) != 0;
    if (!osxsave || !avx || !avx2) return false;
#  if defined(_MSC_VER) && !defined(__clang__)
    const unsigned long long xcr0 = _xgetbv(0);
#  else
    unsigned int eax, edx;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    const unsigned long long xcr0 = (static_cast<unsigned long long>(edx) << 32) | eax;
#  endif
    return (xcr0 & 0x6) == 0x6;
}
#endif

bool processorRuns(VectorPath path) noexcept {
    switch (path) {
    case VectorPath::Portable: return true;
#if defined(TWOPOLE_HAVE_SSE2_KERNEL)
    case VectorPath::Sse2: return true;  // the build's baseline on x86
#endif
#if defined(TWOPOLE_HAVE_AVX2_KERNEL)
    case VectorPath::Avx2: return processorRunsAvx2();
#endif
    default: return false;
    }
}

VectorPath choosePath() noexcept {
    // TWOPOLE_SIMD names a path to use instead of the widest, for comparing
    // paths or ruling one out; a path this processor cannot run is ignored.
    if (const char* wanted = std::getenv("TWOPOLE_SIMD")) {
        for (VectorPath path : {VectorPath::Portable, VectorPath::Sse2, VectorPath::Avx2})
            if (std::strcmp(wanted, pathName(path)) == 0 && processorRuns(path)) return path;
    }
    for (VectorPath path : {VectorPath::Avx2, VectorPath::Sse2})
        if (processorRuns(path)) return path;
    return VectorPath::Portable;
}

// Null until chosen.  Threads that race here all choose the same kernel, so
// a relaxed store of the same value from each is harmless.
std::atomic<AdvanceManyKernel> chosenKernel{nullptr};
std::atomic<int> chosenPath{-1};

}  // namespace

const char* pathName(VectorPath path) noexcept {
    switch (path) {
    case VectorPath::Portable: return "portable";
    case VectorPath::Sse2: return "sse2";
    case VectorPath::Avx2: return "avx2";
    }
    return "portable";
}

VectorPath selectedPath() noexcept {
    int path = chosenPath.load(std::memory_order_relaxed);
    if (path < 0) {
        path = static_cast<int>(choosePath());
        chosenPath.store(path, std::memory_order_relaxed);
    }
    return static_cast<VectorPath>(path);
}

AdvanceManyKernel kernelFor(VectorPath path) noexcept {
    if (!processorRuns(path)) return nullptr;
    switch (path) {
#if defined(TWOPOLE_HAVE_SSE2_KERNEL)
    case VectorPath::Sse2: return advanceManySse2;
#endif
#if defined(TWOPOLE_HAVE_AVX2_KERNEL)
    case VectorPath::Avx2: return advanceManyAvx2;
#endif
    case VectorPath::Portable: return advanceManyPortable;
    default: return nullptr;
    }
}

void advanceMany(TwoPoleState* states, std::int32_t stateCount, const float* input, std::ptrdiff_t inputStride,
                 std::int32_t count, float* output, std::ptrdiff_t outputStride) noexcept {
    AdvanceManyKernel kernel = chosenKernel.load(std::memory_order_relaxed);
    if (kernel == nullptr) {
        kernel = kernelFor(selectedPath());
        chosenKernel.store(kernel, std::memory_order_relaxed);
    }
    kernel(states, stateCount, input, inputStride, count, output, outputStride);
}

// One row at a time through the live case: every state takes its one sample
// of the row, so a row is exactly a call of advanceMany with count 1.
void advanceColumns(TwoPoleState* states, std::int32_t stateCount, const float* input,
                    std::ptrdiff_t inputRowStride, std::int32_t count, float* output,
                    std::ptrdiff_t outputRowStride) noexcept {
    if (stateCount <= 0) return;
    for (std::int32_t t = 0; t < count; ++t)
        advanceMany(states, stateCount, input + t * inputRowStride, 1, 1, output + t * outputRowStride, 1);
}

}  // namespace twopole::stream
