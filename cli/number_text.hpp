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

// How numbers are written in the input and the output.
enum class DecimalMark { Point, Comma };

// Accepts a decimal in general format ("12.5", "-3e-2", "+5"), surrounded by
// spaces or tabs or not, and the words nan, inf and infinity in any letter
// case with an optional sign.  With DecimalMark::Comma the decimal mark is a
// comma ("10,5") and a point is not a number.  A value too small for binary32
// rounds to a subnormal or to zero as strtof rounds it; only a value beyond
// the largest binary32 is OutOfRange, rather than silently infinite.
ParsedFloat parseFloat(std::string_view text, DecimalMark mark = DecimalMark::Point);

// Appends the shortest round-trip text of `value`; NaN of either sign as
// "nan", infinities as "inf" and "-inf".  With DecimalMark::Comma the
// decimal mark is written as a comma.
void appendFloat(std::string& out, float value, DecimalMark mark = DecimalMark::Point);

// Appends `value` rounded to `digits` decimals ("101.4635" for 4), from its
// exact binary value, rounding once; NaN and the infinities as appendFloat
// writes them.
void appendFixed(std::string& out, float value, int digits, DecimalMark mark = DecimalMark::Point);

}  // namespace twopole_cli
