// One exp() and one cos() a call, whatever the count: the coefficients are
// computed once per call, before the loop, and never per sample.  This
// program interposes counting versions of both functions (it exports them,
// so the library's calls bind to them) and forwards to the math library.
#include "twopole.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <vector>

namespace {

int expCalls = 0;
int cosCalls = 0;

template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" double exp(double x) {
    static const auto real = next<double (*)(double)>("exp");
    ++expCalls;
    return real(x);
}

extern "C" double cos(double x) {
    static const auto real = next<double (*)(double)>("cos");
    ++cosCalls;
    return real(x);
}

namespace {

TEST(MathCalls, OneExpAndOneCosPerCall) {
    std::vector<float> input(10000, 1.0f), output(10000);
    for (TwoPoleRoutine routine : {&Highpass, &SuperSmoother}) {
        for (std::int32_t count : {-1, 0, 1, 2, 3, 10000}) {
            expCalls = cosCalls = 0;
            routine(input.data(), 20, count, output.data());
            EXPECT_EQ(expCalls, 1) << "count " << count;
            EXPECT_EQ(cosCalls, 1) << "count " << count;
        }
    }
}

}  // namespace
