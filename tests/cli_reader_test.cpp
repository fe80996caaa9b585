// The command-line host's input reader, fed malformed and random text: it
// either returns a series or reports an error, and never crashes, hangs or
// reads out of bounds (the sanitizer builds run this too).
#include "cli_error.hpp"
#include "input_series.hpp"
#include "number_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>

namespace {

using twopole_cli::CliError;
using twopole_cli::readInputSeries;

TEST(InputReader, SurvivesRandomText) {
    // Pieces that matter to a CSV reader, in random order and number.
    const std::string pieces[] = {"\"", "\"\"", ",", "\n", "\r\n", "\r", "1", "2.5", "-3e-2", "nan", "inf", "x",
                                  " ", "\t", "close", "date", "\xEF\xBB\xBF", "\0", "1e39", "-", "."};
    std::mt19937 random(20261222);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 40);
    int accepted = 0, rejected = 0;
    for (int trial = 0; trial < 50000; ++trial) {
        std::string text;
        const int n = length(random);
        for (int i = 0; i < n; ++i) text += pieces[pick(random)];
        try {
            const auto series = readInputSeries(text, "fuzz.csv", std::nullopt);
            ASSERT_EQ(series.rows.size(), series.values.size());
            for (std::string_view row : series.rows) {
                ASSERT_GE(row.data(), text.data());
                ASSERT_LE(row.data() + row.size(), text.data() + text.size());
            }
            ++accepted;
        } catch (const CliError& error) {
            ASSERT_EQ(error.status(), twopole_cli::UsageError);
            ASSERT_EQ(std::string(error.what()).rfind("fuzz.csv", 0), 0U) << error.what();
            ++rejected;
        }
    }
    // Both outcomes must actually occur, or the pieces test nothing.
    EXPECT_GT(accepted, 1000);
    EXPECT_GT(rejected, 1000);
}

TEST(InputReader, ShortestTextReadsBackToTheSameBits) {
    std::mt19937 random(5);
    std::uniform_int_distribution<std::uint32_t> anyBits;
    for (int trial = 0; trial < 100000; ++trial) {
        const float value = std::bit_cast<float>(anyBits(random));
        std::string text;
        twopole_cli::appendFloat(text, value);
        const auto parsed = twopole_cli::parseFloat(text);
        ASSERT_FALSE(parsed.problem) << text;
        if ((std::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFU) > 0x7F800000U)
            ASSERT_EQ(text, "nan");
        else
            ASSERT_EQ(std::bit_cast<std::uint32_t>(parsed.value), std::bit_cast<std::uint32_t>(value)) << text;
    }
}

}  // namespace
