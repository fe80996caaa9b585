#include "stream/dispatch/advance_many.hpp"

#include "stream/dispatch/kernels.hpp"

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

bool always() noexcept { return true; }

// The paths this build has, narrowest first; each with the test of whether
// this processor runs it.
struct CompiledPath {
    VectorPath path;
    const char* name;
    const PathKernels* kernels;
    bool (*runs)() noexcept;
};

constexpr CompiledPath Compiled[] = {
#if defined(TWOPOLE_HAVE_PORTABLE_KERNEL)
    {VectorPath::Portable, "portable", &portable::kernels, always},
#endif
#if defined(TWOPOLE_HAVE_SSE2_KERNEL)
    {VectorPath::Sse2, "sse2", &sse2::kernels, always},  // the baseline of every x86 build
#endif
#if defined(TWOPOLE_HAVE_AVX2_KERNEL)
    {VectorPath::Avx2, "avx2", &avx2::kernels, processorRunsAvx2},
#endif
#if defined(TWOPOLE_HAVE_SIMD128_KERNEL)
    {VectorPath::Simd128, "simd128", &simd128::kernels, always},  // the WebAssembly build's one path
#endif
#if defined(TWOPOLE_HAVE_NEON_KERNEL)
    {VectorPath::Neon, "neon", &neon::kernels, always},  // Advanced SIMD is part of every aarch64 processor
#endif
};

const CompiledPath* compiled(VectorPath path) noexcept {
    for (const CompiledPath& c : Compiled)
        if (c.path == path) return &c;
    return nullptr;
}

VectorPath choosePath() noexcept {
    // TWOPOLE_SIMD names a path to use instead of the widest, for comparing
    // paths or ruling one out; a path this processor cannot run is ignored.
    if (const char* wanted = std::getenv("TWOPOLE_SIMD")) {
        for (const CompiledPath& c : Compiled)
            if (std::strcmp(wanted, c.name) == 0 && c.runs()) return c.path;
    }
    VectorPath widest = Compiled[0].path;
    for (const CompiledPath& c : Compiled)
        if (c.runs()) widest = c.path;
    return widest;
}

// Null until chosen.  Threads that race here all choose the same kernels, so
// a relaxed store of the same value from each is harmless.
std::atomic<const PathKernels*> chosenKernels{nullptr};
std::atomic<int> chosenPath{-1};

const PathKernels& kernelsInUse() noexcept {
    const PathKernels* kernels = chosenKernels.load(std::memory_order_relaxed);
    if (kernels == nullptr) {
        kernels = kernelsFor(selectedPath());
        chosenKernels.store(kernels, std::memory_order_relaxed);
    }
    return *kernels;
}

}  // namespace

const char* pathName(VectorPath path) noexcept {
    switch (path) {
    case VectorPath::Portable: return "portable";
    case VectorPath::Sse2: return "sse2";
    case VectorPath::Avx2: return "avx2";
    case VectorPath::Simd128: return "simd128";
    case VectorPath::Neon: return "neon";
    }
    return "unknown";
}

VectorPath selectedPath() noexcept {
    int path = chosenPath.load(std::memory_order_relaxed);
    if (path < 0) {
        path = static_cast<int>(choosePath());
        chosenPath.store(path, std::memory_order_relaxed);
    }
    return static_cast<VectorPath>(path);
}

const PathKernels* kernelsFor(VectorPath path) noexcept {
    const CompiledPath* c = compiled(path);
    return c != nullptr && c->runs() ? c->kernels : nullptr;
}

void advanceMany(TwoPoleState* states, std::int32_t stateCount, const float* input, std::ptrdiff_t inputStride,
                 std::int32_t count, float* output, std::ptrdiff_t outputStride) noexcept {
    kernelsInUse().rows(states, stateCount, input, inputStride, count, output, outputStride);
}

void advanceColumns(TwoPoleState* states, std::int32_t stateCount, const float* input,
                    std::ptrdiff_t inputRowStride, std::int32_t count, float* output,
                    std::ptrdiff_t outputRowStride) noexcept {
    kernelsInUse().columns(states, stateCount, input, inputRowStride, count, output, outputRowStride);
}

}  // namespace twopole::stream
