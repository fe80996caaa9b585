#include "stream/dispatch/advance_many.hpp"

#include "stream/dispatch/kernels.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#if defined(TWOPOLE_HAVE_AVX2_KERNEL) || defined(TWOPOLE_HAVE_AVX512_KERNEL)
#  define TWOPOLE_READS_CPUID 1
#  if defined(_MSC_VER) && !defined(__clang__)
#    include <intrin.h>
#  else
#    include <cpuid.h>
#  endif
#endif

namespace twopole::stream {

namespace {

#if defined(TWOPOLE_READS_CPUID)
// What the processor offers (CPUID leaves 1 and 7) and what the operating
// system saves on a context switch (XCR0, readable once CPUID reports
// OSXSAVE): a vector path needs both.
struct ProcessorFeatures {
    unsigned int leaf1[4] = {}, leaf7[4] = {};  // eax, ebx, ecx, edx
    unsigned long long xcr0 = 0;
};

ProcessorFeatures readProcessorFeatures() noexcept {
    ProcessorFeatures f;
#  if defined(_MSC_VER) && !defined(__clang__)
    int r[4];
    __cpuid(r, 0);
    if (r[0] < 7) return f;
    __cpuid(r, 1);
    std::memcpy(f.leaf1, r, sizeof r);
    __cpuidex(r, 7, 0);
    std::memcpy(f.leaf7, r, sizeof r);
#  else
    if (__get_cpuid_max(0, nullptr) < 7) return f;
    __cpuid(1, f.leaf1[0], f.leaf1[1], f.leaf1[2], f.leaf1[3]);
    __cpuid_count(7, 0, f.leaf7[0], f.leaf7[1], f.leaf7[2], f.leaf7[3]);
#  endif
    if ((f.leaf1[2] & (1u << 27)) == 0) return f;  // no OSXSAVE: XCR0 unreadable, no state saved
#  if defined(_MSC_VER) && !defined(__clang__)
    f.xcr0 = _xgetbv(0);
#  else
    unsigned int eax, edx;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    f.xcr0 = (static_cast<unsigned long long>(edx) << 32) | eax;
#  endif
    return f;
}

const ProcessorFeatures& processorFeatures() noexcept {
    static const ProcessorFeatures features = readProcessorFeatures();
    return features;
}

// AVX2: AVX and AVX2, and the 128- and 256-bit registers saved (XCR0 bits 1
// and 2).
bool processorRunsAvx2() noexcept {
    const ProcessorFeatures& f = processorFeatures();
    const bool avx = (f.leaf1[2] & (1u << 28)) != 0;
    const bool avx2 = (f.leaf7[1] & (1u << 5)) != 0;
    return avx && avx2 && (f.xcr0 & 0x6) == 0x6;
}

// AVX-512 as the avx512 lanes use it: F, DQ and VL (leaf 7 ebx bits 16, 17
// and 31), on top of AVX2, and the opmask registers and all 512 bits of the
// 32 vector registers saved (XCR0 bits 5, 6 and 7, besides 1 and 2).
bool processorRunsAvx512() noexcept {
    const ProcessorFeatures& f = processorFeatures();
    const unsigned int wanted = (1u << 16) | (1u << 17) | (1u << 31);
    return processorRunsAvx2() && (f.leaf7[1] & wanted) == wanted && (f.xcr0 & 0xE6) == 0xE6;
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
#if defined(TWOPOLE_HAVE_AVX512_KERNEL)
    {VectorPath::Avx512, "avx512", &avx512::kernels, processorRunsAvx512},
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
            if (namesPath(wanted, c.name) && c.runs()) return c.path;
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

bool namesPath(const char* wanted, const char* name) noexcept {
    // By hand, not with the C library's isspace and tolower, which follow
    // the host's locale.
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    std::size_t begin = 0, end = std::strlen(wanted);
    while (begin < end && space(wanted[begin])) ++begin;
    while (end > begin && space(wanted[end - 1])) --end;
    const std::size_t length = std::strlen(name);
    if (end - begin != length) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (lower(wanted[begin + i]) != name[i]) return false;
    return true;
}

const char* pathName(VectorPath path) noexcept {
    switch (path) {
    case VectorPath::Portable: return "portable";
    case VectorPath::Sse2: return "sse2";
    case VectorPath::Avx2: return "avx2";
    case VectorPath::Avx512: return "avx512";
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
