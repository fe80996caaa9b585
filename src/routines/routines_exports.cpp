// The library's whole exported surface: two C functions, found by name.
// Everything else in the module has hidden visibility.
#define TWOPOLE_BUILDING_LIBRARY 1
#include "twopole.h"

#include "arithmetic/recursions.hpp"

extern "C" {

TWOPOLE_API void TWOPOLE_CALL Highpass(const float* input, int32_t period, int32_t count,
                                       float* output) {
    twopole::runHighpass(input, period, count, output);
}

TWOPOLE_API void TWOPOLE_CALL SuperSmoother(const float* input, int32_t period, int32_t count,
                                            float* output) {
    twopole::runSuperSmoother(input, period, count, output);
}

}  // extern "C"
