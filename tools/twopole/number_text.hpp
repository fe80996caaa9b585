// Numbers as text, both ways, without going through double: a decimal is
// parsed straight to the nearest binary32 (parsing to double and narrowing
// would round twice, and can give a different float), and a float is written
// as the shortest text that reads back to the same bits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace twopole_cli {

enum class ParseProblem { NotANumber, OutOfRange };

struct ParsedFloat {
    float value = 0.0f;
    std::optional<ParseProblem> problem;
};

// Accepts what std::from_chars accepts for float in general format, plus
// surrounding spaces or tabs: "12.5", "-3e-2", "nan", "inf", "-inf".  A value
// beyond the binary32 range is OutOfRange rather than silently infinite.
ParsedFloat parseFloat(std::string_view text);

// Appends the shortest round-trip text of `value`; NaN of either sign as
// "nan", infinities as "inf" and "-inf".
void appendFloat(std::string& out, float value);

}  // namespace twopole_cli
