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

// Whether two column names are the same, as names are matched: in any
// ASCII letter case, without the spaces and tabs around them.
inline bool sameName(std::string_view a, std::string_view b) {
    a = trimmedView(a);
    b = trimmedView(b);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

// For each name, whether another of them is the same name.  Names are
// grouped by a hash of their matched form and compared only within a group,
// so that a header of a million names takes one pass and a sort of numbers.
inline std::vector<bool> sharedNames(const std::vector<std::string_view>& names) {
    std::vector<std::pair<std::uint64_t, std::size_t>> keys(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
        for (const char c : trimmedView(names[i]))
            hash = (hash ^ static_cast<unsigned char>(asciiLower(c))) * 1099511628211ULL;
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
