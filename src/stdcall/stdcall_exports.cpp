// twopole_stdcall.dll: the two routines of twopole.dll for 32-bit hosts that
// can only call stdcall routines (classic VBA's Declare in 32-bit Office, VB6).
// The one difference is who removes the four arguments from the stack: here
// the routine does (ret 16), where in twopole.dll the caller does.  The
// arithmetic is the same objects as twopole.dll's, so the bits are too.
//
// Only the export table (twopole_stdcall.def) gives these their plain names;
// the compiler decorates a stdcall function as _Highpass@16.
#include "arithmetic/recursions.hpp"

#include <cstdint>

extern "C" {

void __stdcall Highpass(const float* input, std::int32_t period, std::int32_t count, float* output) {
    twopole::runHighpass(input, period, count, output);
}

void __stdcall SuperSmoother(const float* input, std::int32_t period, std::int32_t count, float* output) {
    twopole::runSuperSmoother(input, period, count, output);
}

}  // extern "C"
