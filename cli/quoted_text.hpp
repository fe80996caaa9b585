// Outside text (a field, a column name, an argument, a file name) as it may
// appear in a message on a terminal: nothing in it can move the cursor,
// change colours or the window title, or end the message early, and a huge
// field does not make a huge message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace twopole_cli {

// How much of a text a message shows, in bytes of the original.
constexpr std::size_t QuotedTextLimit = 64;
// File names are shown whole, up to this length.
constexpr std::size_t PathTextLimit = 4096;
// How many column names a message lists.
constexpr std::size_t ListedNamesLimit = 20;

// The text with control characters written as escapes (\0 \t \n \r \x1b
// \x7f), bytes that are not UTF-8 as \xNN, and C1 controls, the characters
// that reorder text, the line and paragraph separators, the zero-width space
// and the byte-order mark as \u{NNNN}; a backslash stays as it is (a
// Windows path stays readable).  Cut after `limit` bytes, at a character
// boundary, with a note of how many bytes are left out.
std::string escapedText(std::string_view text, std::size_t limit = QuotedTextLimit);

// The same in double quotes, with a quote inside as \" and a backslash as \\.
std::string quotedText(std::string_view text, std::size_t limit = QuotedTextLimit);

// "a", "b", "c": at most ListedNamesLimit names, then how many more.
std::string listOfNames(const std::vector<std::string>& names);
std::string listOfNames(const std::vector<std::string_view>& names);

}  // namespace twopole_cli
