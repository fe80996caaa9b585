// Whether a call's input and output arrays share memory, which decides how a
// recursion may read its input terms.
#pragma once

#include <cstdint>

namespace twopole {

// True when [input, input + count) and [output, output + count) overlap.
// Compared as addresses: the arrays need not belong to one allocation.
inline bool arraysOverlap(const float* input, const float* output, std::int32_t count) noexcept {
    const auto in = reinterpret_cast<std::uintptr_t>(input);
    const auto out = reinterpret_cast<std::uintptr_t>(output);
    const auto bytes = static_cast<std::uintptr_t>(count) * sizeof(float);
    return in < out + bytes && out < in + bytes;
}

}  // namespace twopole
