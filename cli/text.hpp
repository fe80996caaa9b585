// Small text helpers for the command line and the input header.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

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

}  // namespace twopole_cli
