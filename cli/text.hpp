// Small text helpers for the command line and the input header.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace twopole_cli {

// ASCII lower case: routine and column names are matched in any letter case.
inline std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Without leading and trailing spaces and tabs.
inline std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The same, as a view of the text.
inline std::string_view trimmedView(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// ASCII lower case of one byte, without the locale: names are matched
// byte by byte, and a header may hold millions of them.
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The lower case of a code point, for the letters that column names in
// European and Cyrillic exports carry (ERÖFFNUNG, CLÔTURE, ЗАКРЫТИЕ);
// others (Japanese has no case) are left as they are.
constexpr char32_t foldedCodePoint(char32_t c) {
    if (c < 0x80) return static_cast<char32_t>(asciiLower(static_cast<char>(c)));
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;  // Latin-1: À..Þ
    if (c >= 0x100 && c <= 0x17F) {                             // Latin Extended-A
        if (c == 0x178) return 0xFF;                            // Ÿ
        const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        if (oddUpper) return (c & 1) ? c + 1 : c;
        return (c & 1) ? c : c + 1;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;  // Greek
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;                // Cyrillic А..Я
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;                // Ѐ..Џ
    return c;
}

// The next code point of UTF-8 `text` from `at`, folded, and `at` moved past
// it; a byte that does not start valid UTF-8 stands for itself (above the
// code points, so it never equals a letter).
inline char32_t nextFolded(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return static_cast<char32_t>(asciiLower(static_cast<char>(lead)));
    }
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return 0x110000 + byte(at++);
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0x110000 + byte(at++);
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    at += length;
    return foldedCodePoint(c);
}

// Whether two column names are the same, as names are matched: in any
// letter case (beyond ASCII too), without the spaces and tabs around them.
inline bool sameName(std::string_view a, std::string_view b) {
    a = trimmedView(a);
    b = trimmedView(b);
    std::size_t i = 0;
    // Byte by byte while both are ASCII, the usual case.
    for (; i < a.size() && i < b.size(); ++i) {
        if (static_cast<unsigned char>(a[i]) >= 0x80 || static_cast<unsigned char>(b[i]) >= 0x80) break;
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    if (i == a.size() || i == b.size()) return a.size() == b.size();
    std::size_t j = i;
    while (i < a.size() && j < b.size())
        if (nextFolded(a, i) != nextFolded(b, j)) return false;
    return i == a.size() && j == b.size();
}

// For each name, whether another of them is the same name.  Names are
// grouped by a hash of their matched form and compared only within a group,
// so that a header of a million names takes one pass and a sort of numbers.
inline std::vector<bool> sharedNames(const std::vector<std::string_view>& names) {
    std::vector<std::pair<std::uint64_t, std::size_t>> keys(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
        const std::string_view name = trimmedView(names[i]);
        for (std::size_t at = 0; at < name.size();)
            hash = (hash ^ static_cast<std::uint64_t>(nextFolded(name, at))) * 1099511628211ULL;
        keys[i] = {hash, i};
    }
    std::sort(keys.begin(), keys.end());
    std::vector<bool> shared(names.size(), false);
    std::vector<std::size_t> distinct;
    for (std::size_t first = 0, last = 0; first < keys.size(); first = last) {
        while (last < keys.size() && keys[last].first == keys[first].first) ++last;
        // Within a group, each name against the distinct names seen so far
        // (one, but for a hash collision): many empty names stay linear.
        distinct.clear();
        for (std::size_t k = first; k < last; ++k) {
            const std::size_t i = keys[k].second;
            const auto same = std::find_if(distinct.begin(), distinct.end(),
                                           [&](std::size_t seen) { return sameName(names[seen], names[i]); });
            if (same == distinct.end()) {
                distinct.push_back(i);
                continue;
            }
            shared[i] = shared[*same] = true;
        }
    }
    return shared;
}

// A size as people read it: "16 MiB", "1536 KiB", "100 bytes".
inline std::string byteSize(std::size_t bytes) {
    for (const auto& [shift, unit] : {std::pair{30, " GiB"}, std::pair{20, " MiB"}, std::pair{10, " KiB"}})
        if (bytes >= (std::size_t{1} << shift) && bytes % (std::size_t{1} << shift) == 0)
            return std::to_string(bytes >> shift) + unit;
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// The same as an option takes it: "16M", "1536K", "100".
inline std::string optionSize(std::size_t bytes) {
    for (const auto& [shift, unit] : {std::pair{30, "G"}, std::pair{20, "M"}, std::pair{10, "K"}})
        if (bytes >= (std::size_t{1} << shift) && bytes % (std::size_t{1} << shift) == 0)
            return std::to_string(bytes >> shift) + unit;
    return std::to_string(bytes);
}

}  // namespace twopole_cli
