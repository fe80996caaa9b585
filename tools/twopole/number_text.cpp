/*
 * Converts between text and binary32 with the standard character conversions, adding blank
 * trimming and error kinds on input and fixed spellings for NaN and infinity on output.
 */
#include "number_text.hpp"

#include <bit>
#include <charconv>
#include <cstdint>

namespace twopole_cli {

ParsedFloat parseFloat(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {0.0f, ParseProblem::NotANumber};
    const std::size_t last = text.find_last_not_of(" \t");
    text = text.substr(first, last - first + 1);

    float value = 0.0f;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Tested before the range, because from_chars consumes the whole number even when it is out of
    // range: "1e99" becomes OutOfRange, but "1e99x" is NotANumber.
    if (end != text.data() + text.size()) return {0.0f, ParseProblem::NotANumber};
    if (error == std::errc::result_out_of_range) return {0.0f, ParseProblem::OutOfRange};
    if (error != std::errc()) return {0.0f, ParseProblem::NotANumber};
    return {value, std::nullopt};
}

void appendFloat(std::string& out, float value) {
    // Classified by bits: the text must not depend on how the compiler
    // treats NaN comparisons.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    // Without the sign bit, infinity is exactly 0x7F800000 and every NaN lies above it.
    const std::uint32_t magnitude = bits & 0x7FFFFFFFU;
    if (magnitude > 0x7F800000U) {
        out += "nan";
        return;
    }
    if (magnitude == 0x7F800000U) {
        out += (bits >> 31) ? "-inf" : "inf";
        return;
    }
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

}  // namespace twopole_cli
