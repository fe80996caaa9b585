// The two recursions behind the exported routines.  Same contract as the
// exported functions in twopole.h; the export layer only forwards to these.
#pragma once

#include "arithmetic/exact_arithmetic.hpp"

#include <cstdint>

namespace twopole {

void runHighpass(const float* input, std::int32_t period, std::int32_t count,
                 float* output) noexcept;

void runSuperSmoother(const float* input, std::int32_t period, std::int32_t count,
                      float* output) noexcept;

}  // namespace twopole
