#include "quoted_text.hpp"

#include <algorithm>
#include <cstdint>

namespace twopole_cli {

namespace {

// The length of the UTF-8 sequence at text[i] and its code point, or 0 for
// a byte that does not start a well-formed sequence (overlong forms,
// surrogates and values beyond U+10FFFF included).
std::size_t utf8Sequence(std::string_view text, std::size_t i, std::uint32_t& codePoint) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length;
    std::uint32_t minimum;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

// Characters a terminal acts on, that make text read in another order, or
// that show as nothing or as a line break: a column name "close" with a
// zero-width space or a byte-order mark in it must not look like "close".
bool mustEscape(std::uint32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200B || c == 0x200E ||
           c == 0x200F || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

const char* const Hex = "0123456789abcdef";

void appendByteEscape(std::string& out, unsigned char byte) {
    out += "\\x";
    out += Hex[byte >> 4];
    out += Hex[byte & 0xF];
}

void appendEscaped(std::string& out, std::string_view text, std::size_t limit, char quote) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t c = 0;
        const std::size_t length = utf8Sequence(text, i, c);
        if (i + (length == 0 ? 1 : length) > limit) break;
        if (length == 0) {
            appendByteEscape(out, static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        i += length;
        // In quotes a backslash is doubled, so that every escape reads one
        // way; a file name keeps its own (Windows paths stay readable).
        if (quote != 0 && (c == '\\' || c == static_cast<unsigned char>(quote))) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == 0) {
            out += "\\0";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x80 && mustEscape(c)) {
            appendByteEscape(out, static_cast<unsigned char>(c));
        } else if (mustEscape(c)) {
            out += "\\u{";
            std::string digits;
            for (std::uint32_t v = c; v != 0; v >>= 4) digits.insert(digits.begin(), Hex[v & 0xF]);
            out += std::string(4 - std::min<std::size_t>(4, digits.size()), '0') + digits + "}";
        } else {
            out.append(text.substr(i - length, length));
        }
    }
    if (quote != 0) out += quote;
    if (i < text.size()) {
        const std::size_t left = text.size() - i;
        out += "... (" + std::to_string(left) + (left == 1 ? " more byte)" : " more bytes)");
    }
}

}  // namespace

std::string escapedText(std::string_view text, std::size_t limit) {
    std::string out;
    appendEscaped(out, text, limit, 0);
    return out;
}

std::string quotedText(std::string_view text, std::size_t limit) {
    std::string out = "\"";
    appendEscaped(out, text, limit, '"');
    return out;
}

std::string listOfNames(const std::vector<std::string>& names) {
    return listOfNames(std::vector<std::string_view>(names.begin(), names.end()));
}

std::string listOfNames(const std::vector<std::string_view>& names) {
    std::string list;
    const std::size_t shown = names.size() > ListedNamesLimit + 1 ? ListedNamesLimit : names.size();
    for (std::size_t i = 0; i < shown; ++i) list += (i == 0 ? "" : ", ") + quotedText(names[i]);
    if (shown < names.size()) list += ", and " + std::to_string(names.size() - shown) + " more";
    return list;
}

}  // namespace twopole_cli
