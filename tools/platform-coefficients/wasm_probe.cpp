// A second, tool-only WebAssembly module: the coefficient computation alone,
// so that the coefficients this platform's exp() and cos() (wasi-libc's)
// give can be listed beside other platforms'.  The package does not ship it;
// it is built from the same coefficients.cpp and libm as twopole.wasm.
#include "arithmetic/coefficients.hpp"

#include <cstdint>

namespace {
double probed[3];
}

// Computes the coefficients for `period` and returns where decay, feedback1
// and feedback2 now lie in the module's memory.
extern "C" __attribute__((export_name("TwoPoleProbeCoefficients"))) const double* TwoPoleProbeCoefficients(
    std::int32_t period) {
    const twopole::TwoPoleCoefficients c = twopole::computeTwoPoleCoefficients(period);
    probed[0] = c.decay;
    probed[1] = c.feedback1;
    probed[2] = c.feedback2;
    return probed;
}
