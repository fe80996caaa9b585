// How messages show outside text: every byte a terminal could act on
// escaped, malformed UTF-8 byte by byte, and long text cut at a character
// boundary with the count of what was left out.
#include "quoted_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using twopole_cli::escapedText;
using twopole_cli::listOfNames;
using twopole_cli::quotedText;

TEST(QuotedText, EscapesWhatATerminalActsOn) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"plain 12.5", "\"plain 12.5\""},
        {std::string("2\0x", 3), "\"2\\0x\""},
        {"\x1b]0;title\x07", "\"\\x1b]0;title\\x07\""},
        {"a\rb\nc\td\x7f", "\"a\\rb\\nc\\td\\x7f\""},
        {"back\\slash \"quote\"", "\"back\\\\slash \\\"quote\\\"\""},
        {"\xe2\x82\xac 5", "\"\xe2\x82\xac 5\""},               // UTF-8 as it is
        {"\xc2\x9b" "2J", "\"\\u{009b}2J\""},                     // a C1 control (CSI)
        {"abc\xe2\x80\xae" "fed", "\"abc\\u{202e}fed\""},         // right-to-left override
        {"a\xe2\x80\xa8" "b\xe2\x80\xa9" "c", "\"a\\u{2028}b\\u{2029}c\""},  // line, paragraph separators
        {"clo\xe2\x80\x8b" "se", "\"clo\\u{200b}se\""},          // a zero-width space
        {"\xef\xbb\xbf" "close", "\"\\u{feff}close\""},          // a byte-order mark
        {"\xe2\x80\x8c\xe2\x80\x8d", "\"\xe2\x80\x8c\xe2\x80\x8d\""},  // joiners shown as they are
        {"\xff\xfe", "\"\\xff\\xfe\""},                           // not UTF-8
        {"\xc0\xaf", "\"\\xc0\\xaf\""},                           // an overlong '/'
        {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},                  // a surrogate
        {"\xf4\x90\x80\x80", "\"\\xf4\\x90\\x80\\x80\""},         // beyond U+10FFFF
        {"\xe2\x82", "\"\\xe2\\x82\""},                           // cut short
    };
    for (const auto& c : cases) EXPECT_EQ(quotedText(c.text), c.shown) << c.shown;
    EXPECT_EQ(escapedText("dir/\x1b[2Jfile.csv"), "dir/\\x1b[2Jfile.csv");
    EXPECT_EQ(escapedText("C:\\Data\\prices.csv"), "C:\\Data\\prices.csv") << "a path keeps its backslashes";
}

TEST(QuotedText, CutsLongTextAtACharacterBoundary) {
    EXPECT_EQ(quotedText(std::string(70, 'x')), "\"" + std::string(64, 'x') + "\"... (6 more bytes)");
    EXPECT_EQ(quotedText(std::string(65, 'x')), "\"" + std::string(64, 'x') + "\"... (1 more byte)");
    EXPECT_EQ(quotedText(std::string(64, 'x')), "\"" + std::string(64, 'x') + "\"");
    // A three-byte character that would straddle the limit is left out whole.
    const std::string euros = std::string(63, 'x') + "\xe2\x82\xac";
    EXPECT_EQ(quotedText(euros), "\"" + std::string(63, 'x') + "\"... (3 more bytes)");
    EXPECT_EQ(quotedText(std::string(10'000'000, '7')).size(), 66 + std::string("... (9999936 more bytes)").size());
}

TEST(QuotedText, ListsAtMostTwentyNames) {
    std::vector<std::string> names;
    for (int i = 0; i < 21; ++i) names.push_back("c" + std::to_string(i));
    EXPECT_EQ(listOfNames(names).find("and"), std::string::npos) << "21 names are shown whole";
    names.push_back("c21");
    const std::string list = listOfNames(names);
    EXPECT_NE(list.find("\"c19\", and 2 more"), std::string::npos) << list;
    EXPECT_EQ(list.find("c20"), std::string::npos) << list;
    EXPECT_EQ(listOfNames(std::vector<std::string>{"a\x1b"}), "\"a\\x1b\"");
}

}  // namespace
