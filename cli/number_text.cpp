#include "number_text.hpp"

#include <bit>
#include <charconv>
#include <cstdint>
#include <string>

namespace twopole_cli {

namespace {

bool isNan(float value) { return (std::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFU) > 0x7F800000U; }

// "nan" alone, in any letter case: from_chars also takes "nan(chars)", whose
// payload text nobody writes in a price file on purpose.
bool isPlainNanWord(std::string_view unsigned_text) {
    if (unsigned_text.size() != 3) return false;
    return (unsigned_text[0] | 0x20) == 'n' && (unsigned_text[1] | 0x20) == 'a' && (unsigned_text[2] | 0x20) == 'n';
}

// Plain decimals of at most 7 digits ("104.25", "-0.5"), the bulk of any
// price file, without the general parser.  Such a digit string m is below
// 2^24 and 10^k (k <= 7) is below 2^24 too, so both are exact binary32
// values, and one binary32 division, rounded once, gives the nearest binary32
// to m / 10^k: exactly what the general parser gives.  Anything else (more
// digits, an exponent, a word) returns false and takes the general path.
bool parseShortDecimal(std::string_view text, char mark, float& value) {
    static constexpr float PowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = *p == '-';
    p += negative ? 1 : 0;
    // At most 7 digits and the mark.
    if (end - p > 8) return false;
    const char* const first = p;
    const char* markAt = nullptr;
    std::uint32_t digits = 0;
    for (; p < end; ++p) {
        const unsigned digit = static_cast<unsigned>(*p - '0');
        if (digit < 10)
            digits = digits * 10 + digit;
        else if (*p == mark && markAt == nullptr)
            markAt = p;
        else
            return false;
    }
    // "", "-", "." and "5." and ".5" (and 8 digits) are left to the general
    // parser's judgement.
    if (markAt == nullptr ? end - first > 7 || end == first : markAt == first || markAt == end - 1) return false;
    const auto decimals = markAt == nullptr ? 0 : end - markAt - 1;
    const float magnitude = static_cast<float>(digits) / PowersOfTen[decimals];
    value = negative ? -magnitude : magnitude;
    return true;
}

// The decimal order of magnitude of a number's text, as parsed already:
// floor(log10 |x|) for the digits and the exponent as written ("0.012" gives
// -2, "350e-3" gives -1), saturated far past binary32's range.  Only its
// sign is used, to tell an underflow from an overflow without the C library's
// locale-dependent parser.
long long decimalOrder(std::string_view text) {
    std::size_t i = text.front() == '-' ? 1 : 0;
    long long order = -1;
    bool leading = true;  // no nonzero digit yet
    long long zerosAfterMark = 0;
    bool afterMark = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        const char c = text[i];
        if (c == '.') {
            afterMark = true;
        } else if (leading && c == '0') {
            if (afterMark) ++zerosAfterMark;
        } else if (leading) {
            leading = false;
            order = afterMark ? -(zerosAfterMark + 1) : 0;
        } else if (!afterMark) {
            ++order;
        }
    }
    long long exponent = 0;
    if (i < text.size()) {
        ++i;
        const bool negative = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        for (; i < text.size(); ++i)
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
        if (negative) exponent = -exponent;
    }
    return order + exponent;
}

}  // namespace

ParsedFloat parseFloat(std::string_view text, DecimalMark mark) {
    // Spaces and tabs around the number, trimmed by hand: this runs once a
    // row, and find_first_not_of searches its set once a character.
    std::size_t first = 0, last = text.size();
    while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
    if (first == last) return {0.0f, ParseProblem::NotANumber};
    text = text.substr(first, last - first);

    if (float value; parseShortDecimal(text, mark == DecimalMark::Comma ? ',' : '.', value))
        return {value, std::nullopt};

    // A leading plus, as people write it; from_chars takes only a minus.
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '+' || text.front() == '-') return {0.0f, ParseProblem::NotANumber};
    }

    // A decimal comma is read as a point, in a copy short enough for the
    // string's own buffer, as numbers are.
    std::string copy;
    if (mark == DecimalMark::Comma) {
        if (text.find('.') != std::string_view::npos) return {0.0f, ParseProblem::NotANumber};
        copy.assign(text);
        for (char& c : copy)
            if (c == ',') c = '.';
        text = copy;
    }

    float value = 0.0f;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size()) return {0.0f, ParseProblem::NotANumber};
    if (error == std::errc::result_out_of_range) {
        // from_chars reports this only when the nearest binary32 is zero or
        // infinite, and for both alike.  A number below one rounds to a
        // signed zero, as a price so small is read everywhere else; one above
        // has no binary32 and is refused.  Told apart from the text itself:
        // the C library's strtof would depend on the host's locale, which
        // the SQLite module does not choose.
        if (decimalOrder(text) >= 0) return {0.0f, ParseProblem::OutOfRange};
        return {text.front() == '-' ? -0.0f : 0.0f, std::nullopt};
    }
    if (error != std::errc()) return {0.0f, ParseProblem::NotANumber};
    if (isNan(value) && !isPlainNanWord(text.front() == '-' ? text.substr(1) : text))
        return {0.0f, ParseProblem::NotANumber};
    return {value, std::nullopt};
}

namespace {

// NaN and the infinities as words; false for a finite value.
bool appendWord(std::string& out, float value) {
    // Classified by bits: the text must not depend on how the compiler
    // treats NaN comparisons.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t magnitude = bits & 0x7FFFFFFFU;
    if (magnitude > 0x7F800000U) {
        out += "nan";
        return true;
    }
    if (magnitude == 0x7F800000U) {
        out += (bits >> 31) ? "-inf" : "inf";
        return true;
    }
    return false;
}

}  // namespace

void appendFloat(std::string& out, float value, DecimalMark mark) {
    if (appendWord(out, value)) return;
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    if (mark == DecimalMark::Comma) {
        for (char* c = text; c != result.ptr; ++c)
            if (*c == '.') *c = ',';
    }
    out.append(text, result.ptr);
}

void appendFixed(std::string& out, float value, int digits, DecimalMark mark) {
    if (appendWord(out, value)) return;
    // The largest binary32 has 39 digits before the point.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits);
    if (mark == DecimalMark::Comma) {
        for (char* c = text; c != result.ptr; ++c)
            if (*c == '.') *c = ',';
    }
    out.append(text, result.ptr);
}

}  // namespace twopole_cli
