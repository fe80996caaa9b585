// twopole_stdcall.dll as a 32-bit stdcall host (classic VBA, VB6) calls it:
// the module is loaded by file name and each routine looked up by name, then
// called by hand in assembly, so that the stack pointer can be read on both
// sides of the call.  A stdcall routine removes its own 16 bytes of
// arguments; a cdecl routine (twopole.dll's, the control) leaves them.
// Every result must be bit for bit what twopole.dll gives.
#include "support/bits.hpp"
#include "support/filters.hpp"
#include "support/rounding_fixtures.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <cstdint>
#include <cwchar>
#include <random>
#include <vector>

namespace {

using namespace twopole_test;

struct Call {
    const float* input;
    std::int32_t period;
    std::int32_t count;
    float* output;
    FARPROC routine;
};

// Pushes the four arguments, calls, and returns how far the stack pointer
// moved across the call: 0 when the routine removed its arguments, -16 when
// it left them to the caller.  The stack is 16-byte aligned at the call, as
// the routines' compiler expects, and restored afterwards either way.
int stackPointerMove(const Call& call) {
    int moved;
    __asm__ volatile(
        "movl %%esp, %%esi\n\t"
        "andl $-16, %%esp\n\t"
        "movl %%esp, %%edi\n\t"
        "pushl 12(%1)\n\t"
        "pushl 8(%1)\n\t"
        "pushl 4(%1)\n\t"
        "pushl (%1)\n\t"
        "call *16(%1)\n\t"
        "movl %%esp, %0\n\t"
        "subl %%edi, %0\n\t"
        "movl %%esi, %%esp\n\t"
        : "=a"(moved)
        : "b"(&call)
        : "ecx", "edx", "esi", "edi", "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6",
          "xmm7", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
    return moved;
}

class StdcallModule : public testing::Test {
protected:
    // By full path, from this program's own folder, as a host should: a bare
    // name would also search the current folder.
    static void SetUpTestSuite() {
        wchar_t path[MAX_PATH];
        const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
        wchar_t* slash = length > 0 && length < MAX_PATH ? wcsrchr(path, L'\\') : nullptr;
        const wchar_t name[] = L"twopole_stdcall.dll";
        if (slash == nullptr || (slash + 1 - path) + sizeof name / sizeof name[0] > MAX_PATH) return;
        wcscpy(slash + 1, name);
        module_ = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    }

    void SetUp() override { ASSERT_NE(module_, nullptr) << "cannot load twopole_stdcall.dll: error " << GetLastError(); }

    static FARPROC stdcallRoutine(Filter filter) { return GetProcAddress(module_, nameOf(filter)); }

    // Calls the stdcall routine as a stdcall host does and checks the stack.
    static std::vector<float> runStdcall(Filter filter, const std::vector<float>& input, std::int32_t period) {
        std::vector<float> output(input.size());
        const Call call{input.data(), period, static_cast<std::int32_t>(input.size()), output.data(),
                        stdcallRoutine(filter)};
        EXPECT_EQ(stackPointerMove(call), 0) << filter << "(" << period << ") left its arguments on the stack";
        return output;
    }

    static void expectSameBits(Filter filter, const std::vector<float>& input, std::int32_t period) {
        const std::vector<float> expected = run(filter, input, period);  // twopole.dll, cdecl
        const std::vector<float> output = runStdcall(filter, input, period);
        for (std::size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ(Exact{output[i]}, Exact{expected[i]}) << filter << "(" << period << ") index " << i;
    }

    static HMODULE module_;
};

HMODULE StdcallModule::module_ = nullptr;

TEST_F(StdcallModule, ExportsBothRoutinesByNameAndOrdinal) {
    for (Filter filter : {Filter::Highpass, Filter::SuperSmoother}) {
        const WORD ordinal = filter == Filter::Highpass ? 1 : 2;
        ASSERT_NE(stdcallRoutine(filter), nullptr) << filter;
        EXPECT_EQ(stdcallRoutine(filter), GetProcAddress(module_, MAKEINTRESOURCEA(ordinal))) << filter;
    }
    // The decorated name a compiler gives a stdcall function is not exported.
    EXPECT_EQ(GetProcAddress(module_, "_Highpass@16"), nullptr);
    EXPECT_EQ(GetProcAddress(module_, "Highpass@16"), nullptr);
}

TEST_F(StdcallModule, CalleeRemovesItsArgumentsWhereTheCdeclRoutineDoesNot) {
    std::vector<float> input(50, 1.0f), output(50);
    for (Filter filter : {Filter::Highpass, Filter::SuperSmoother}) {
        const Call stdcallCall{input.data(), 20, 50, output.data(), stdcallRoutine(filter)};
        EXPECT_EQ(stackPointerMove(stdcallCall), 0) << filter;
        // The control: the same measurement sees twopole.dll's cdecl routine
        // leave its 16 bytes for the caller.
        const Call cdeclCall{input.data(), 20, 50, output.data(), reinterpret_cast<FARPROC>(routineOf(filter))};
        EXPECT_EQ(stackPointerMove(cdeclCall), -16) << filter;
    }
}

TEST_F(StdcallModule, BitIdenticalToTwopoleDllOnTheReferenceShapes) {
    std::vector<float> constant(8, 100.0f), line(8), impulse(8, 0.0f), step(8, 1.0f), alternating(8);
    for (int i = 0; i < 8; ++i) {
        line[i] = 10.0f + 0.5f * static_cast<float>(i);
        alternating[i] = i % 2 == 0 ? 1.0f : -1.0f;
    }
    impulse[2] = 1.0f;
    step[0] = step[1] = 0.0f;
    std::mt19937 random(5);
    std::uniform_int_distribution<int> move(-100, 100);
    std::vector<float> walk(200);
    float price = 100.0f;
    for (float& value : walk) value = price += static_cast<float>(move(random)) / 64.0f;

    for (Filter filter : {Filter::Highpass, Filter::SuperSmoother})
        for (const std::vector<float>* input : {&constant, &line, &impulse, &step, &alternating, &walk})
            for (std::int32_t period : {10, 1, 2, 20, 48, 0, -5, INT32_MAX, INT32_MIN})
                expectSameBits(filter, *input, period);
}

TEST_F(StdcallModule, BitIdenticalToTwopoleDllOnTheRoundingFixtures) {
    for (const Fixture& f : Fixtures) expectSameBits(f.filter, {f.input.begin(), f.input.end()}, f.period);
}

}  // namespace
