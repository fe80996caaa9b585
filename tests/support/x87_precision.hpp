// The x87 unit's precision control, which the MinGW-w64 exp() and cos()
// inside the Windows modules depend on: they compute on the x87 unit, and the
// precision control (bits 8 and 9 of its control word) decides to how many
// significand bits each of their intermediate results is rounded.  The
// filter arithmetic itself is SSE2 and never sees it.
//
// A Windows process starts its threads at 53 bits, Wine at 64; some hosts
// (Direct3D 9 without FPU preservation, for one) lower it to 24.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace twopole_test {

#if (defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))) || (defined(_MSC_VER) && defined(_M_IX86))
inline constexpr bool HaveX87Control = true;
#else
inline constexpr bool HaveX87Control = false;
#endif

inline constexpr std::uint16_t X87PrecisionMask = 0x0300;

// The control word's precision field for 24, 53 or 64 significand bits.
inline std::optional<std::uint16_t> x87PrecisionField(int bits) {
    switch (bits) {
        case 24: return std::uint16_t{0x0000};
        case 53: return std::uint16_t{0x0200};
        case 64: return std::uint16_t{0x0300};
        default: return std::nullopt;
    }
}

inline int x87PrecisionBits(std::uint16_t controlWord) {
    switch (controlWord & X87PrecisionMask) {
        case 0x0000: return 24;
        case 0x0200: return 53;
        case 0x0300: return 64;
        default: return 0;  // the reserved setting
    }
}

inline std::uint16_t readX87ControlWord() {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    std::uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
#elif defined(_MSC_VER) && defined(_M_IX86)
    std::uint16_t word = 0;
    __asm { fnstcw word }
    return word;
#else
    return 0;
#endif
}

inline void writeX87ControlWord(std::uint16_t word) {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    __asm__ volatile("fldcw %0" : : "m"(word));
#elif defined(_MSC_VER) && defined(_M_IX86)
    __asm { fldcw word }
#else
    (void)word;
#endif
}

// Sets the calling thread's precision control to 24, 53 or 64 bits, keeping
// the rest of the control word.  False for any other number of bits, or where
// there is no x87 unit to set.
inline bool setX87Precision(int bits) {
    const std::optional<std::uint16_t> field = x87PrecisionField(bits);
    if (!HaveX87Control || !field) return false;
    writeX87ControlWord(static_cast<std::uint16_t>((readX87ControlWord() & ~X87PrecisionMask) | *field));
    return x87PrecisionBits(readX87ControlWord()) == bits;
}

// Parses "24", "53" or "64".
inline std::optional<int> parseX87Precision(std::string_view text) {
    for (int bits : {24, 53, 64})
        if (text == (bits == 24 ? "24" : bits == 53 ? "53" : "64")) return bits;
    return std::nullopt;
}

}  // namespace twopole_test
