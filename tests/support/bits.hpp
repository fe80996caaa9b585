// Bit-level views of floating-point values.  The suite compares bit patterns,
// never values, so that its checks mean the same under any compiler flags
// (a NaN is never equal to itself, and -0.0 equals +0.0).
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

namespace twopole_test {

constexpr std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }
constexpr std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }
constexpr float floatFromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }
constexpr double doubleFromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

constexpr bool isNaN(float value) {
    const std::uint32_t bits = bitsOf(value);
    return (bits & 0x7F800000U) == 0x7F800000U && (bits & 0x007FFFFFU) != 0;
}
constexpr bool isNaN(double value) {
    const std::uint64_t bits = bitsOf(value);
    return (bits & 0x7FF0000000000000ULL) == 0x7FF0000000000000ULL && (bits & 0x000FFFFFFFFFFFFFULL) != 0;
}
constexpr bool isInfinite(float value) { return (bitsOf(value) & 0x7FFFFFFFU) == 0x7F800000U; }

constexpr std::uint32_t PositiveZero = 0x00000000U;
constexpr std::uint32_t PositiveInfinity = 0x7F800000U;

// The binary32 value that a decimal with nine significant digits identifies.
inline std::uint32_t bitsOfDecimal(const char* text) { return bitsOf(std::strtof(text, nullptr)); }

// A float printed so that a failure message identifies it exactly.
struct Exact {
    float value;
    friend bool operator==(Exact a, Exact b) { return bitsOf(a.value) == bitsOf(b.value); }
    friend std::ostream& operator<<(std::ostream& out, Exact e) {
        char text[64];
        std::snprintf(text, sizeof text, "%.9g (0x%08X)", static_cast<double>(e.value),
                      static_cast<unsigned>(bitsOf(e.value)));
        return out << text;
    }
};

}  // namespace twopole_test
