// The module as a host sees it: loaded at run time by file name, both
// routines found by name, nothing else found, and no side effect of loading.
// This program is not linked against the library.
#include "twopole.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#if defined(__SSE__) || defined(_M_X64) || defined(_M_IX86)
#include <xmmintrin.h>
#define TWOPOLE_TEST_HAS_MXCSR 1
#endif

#ifndef TWOPOLE_MODULE_PATH
#error "TWOPOLE_MODULE_PATH must name the built library"
#endif

namespace {

// Owns one library handle and releases it in the destructor; copying is deleted because two owners
// would each release it. A failed load leaves the handle null, so the tests check loaded() before
// looking up a name.
class Module {
public:
    explicit Module(const char* path) {
#if defined(_WIN32)
        handle_ = LoadLibraryA(path);
#else
        // RTLD_NOW makes an unresolved symbol fail the load rather than a later call; RTLD_LOCAL
        // keeps the names out of the global scope.
        handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
    }
    ~Module() {
        if (handle_ == nullptr) return;
#if defined(_WIN32)
        FreeLibrary(static_cast<HMODULE>(handle_));
#else
        dlclose(handle_);
#endif
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool loaded() const { return handle_ != nullptr; }

    // The pointer is usable only while this Module lives, since the destructor may unmap the code.
    TwoPoleRoutine find(const char* name) const {
#if defined(_WIN32)
        return reinterpret_cast<TwoPoleRoutine>(
            reinterpret_cast<void (*)()>(GetProcAddress(static_cast<HMODULE>(handle_), name)));
#else
        return reinterpret_cast<TwoPoleRoutine>(dlsym(handle_, name));
#endif
    }

#if defined(_WIN32)
    TwoPoleRoutine findOrdinal(unsigned ordinal) const {
        return reinterpret_cast<TwoPoleRoutine>(reinterpret_cast<void (*)()>(
            GetProcAddress(static_cast<HMODULE>(handle_), MAKEINTRESOURCEA(ordinal))));
    }
#endif

private:
    void* handle_ = nullptr;
};

#if defined(TWOPOLE_TEST_HAS_MXCSR)
// Loading must not change the caller's floating-point environment, as a
// start-up routine linked in by -ffast-math would (flush-to-zero and
// denormals-are-zero).
TEST(Module, LoadingLeavesTheFloatingPointEnvironmentAlone) {
    // Read before the load, because start-up code runs inside it. The whole register is compared,
    // so a sticky exception flag raised by loading fails the test too.
    const unsigned before = _mm_getcsr();
    Module module(TWOPOLE_MODULE_PATH);
    ASSERT_TRUE(module.loaded());
    EXPECT_EQ(_mm_getcsr(), before);
}
#endif

TEST(Module, ExportsBothRoutinesByName) {
    Module module(TWOPOLE_MODULE_PATH);
    ASSERT_TRUE(module.loaded()) << TWOPOLE_MODULE_PATH;
    const TwoPoleRoutine highpass = module.find("Highpass");
    const TwoPoleRoutine superSmoother = module.find("SuperSmoother");
    ASSERT_NE(highpass, nullptr);
    ASSERT_NE(superSmoother, nullptr);

    // The first two outputs are seeds, so index 2 is the first computed value. There the second
    // difference (1 - 0 + 0) and the pair sum (1 + 0) are both 1, which leaves just each filter's
    // input factor.
    const float input[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    float output[4];
    highpass(input, 10, 4, output);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(output[2]), std::bit_cast<std::uint32_t>(0.642364323f));
    superSmoother(input, 10, 4, output);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(output[2]), std::bit_cast<std::uint32_t>(0.126567587f));
}

TEST(Module, FindsNoOtherName) {
    Module module(TWOPOLE_MODULE_PATH);
    ASSERT_TRUE(module.loaded());
    // Wrong case, decorated spellings and mangled internals must miss: a hit would mean the
    // library exports more than its two routines.
    for (const char* name : {"highpass", "HIGHPASS", "supersmoother", "superSmoother", "Super_Smoother", "_Highpass",
                             "Highpass@16", "computeTwoPoleCoefficients", "_ZN7twopole26computeTwoPoleCoefficientsEi",
                             "_ZN7twopole11runHighpassEPKfiiPf", ""}) {
        EXPECT_EQ(module.find(name), nullptr) << '"' << name << '"';
    }
}

#if defined(_WIN32)
TEST(Module, ExportsTheRoutinesAtOrdinalsOneAndTwo) {
    Module module(TWOPOLE_MODULE_PATH);
    ASSERT_TRUE(module.loaded());
    // A program may bind by number alone, so swapping the two ordinals would silently call the
    // other filter.
    EXPECT_EQ(module.findOrdinal(1), module.find("Highpass"));
    EXPECT_EQ(module.findOrdinal(2), module.find("SuperSmoother"));
    EXPECT_EQ(module.findOrdinal(3), nullptr);
}
#endif

}  // namespace
