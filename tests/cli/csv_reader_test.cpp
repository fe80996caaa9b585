// The command-line host's input reader, fed malformed and random text: it
// either returns rows or reports an error, and never crashes, hangs or reads
// out of bounds (the sanitizer builds run this too).  The input arrives in
// pieces, and where the pieces end must not change a thing.
#include "byte_source.hpp"
#include "cli_error.hpp"
#include "input_table.hpp"
#include "number_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using twopole_cli::CliError;
using twopole_cli::DecimalMark;
using twopole_cli::InputTable;
using twopole_cli::TableLayout;
using twopole_cli::TableRow;

// Everything the reader makes of a text: the header and each row, or the
// error it stopped at (after the rows before it).  The reader's buffer
// starts at `pieceSize` bytes too, so that records end up split across
// refills at every place.
std::string readAll(const std::string& text, const TableLayout& layout, std::size_t pieceSize) {
    const auto source = twopole_cli::textSource(text, "fuzz.csv", pieceSize);
    std::string result;
    try {
        InputTable table(*source, layout, pieceSize);
        result = "header " + std::string(table.header()) + "\n";
        TableRow row;
        while (table.next(row)) {
            result += std::to_string(row.line) + " [" + std::string(row.raw) + "] " +
                      std::to_string(std::bit_cast<std::uint32_t>(row.values[0])) + (row.missing[0] ? " missing" : "") +
                      " {" + std::string(row.symbol) + "}\n";
        }
    } catch (const CliError& error) {
        EXPECT_EQ(error.status(), twopole_cli::UsageError);
        EXPECT_EQ(std::string(error.what()).rfind("fuzz.csv", 0), 0U) << error.what();
        result += std::string("error ") + error.what();
    }
    return result;
}

TEST(InputReader, SurvivesRandomTextInAnyPieces) {
    // Pieces that matter to a CSV reader, in random order and number.
    const std::string pieces[] = {"\"", "\"\"", ",", ";", "|", "\t", "\n", "\r\n", "\r", "1", "2.5", "10,5",
                                  "-3e-2", "+5", "1e-50", "nan", "NA", "null", "N/A", "inf", "x", " ", "close",
                                  "date", "sym", "\xEF\xBB\xBF", std::string(1, '\0'), "1e39", "-", "."};
    const char delimiters[] = {',', ';', '|', '\t'};
    std::mt19937 random(20261222);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 40);
    int accepted = 0, rejected = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        std::string text;
        const int n = length(random);
        for (int i = 0; i < n; ++i) text += pieces[pick(random)];
        TableLayout layout;
        layout.delimiter = delimiters[random() % 4];
        layout.skipMissing = random() % 2 == 0;
        if (layout.delimiter != ',' && random() % 2 == 0) layout.decimalMark = DecimalMark::Comma;
        if (random() % 3 == 0) layout.by = "1";

        const std::string whole = readAll(text, layout, 1 << 20);
        for (const std::size_t pieceSize : {1, 2, 3, 7})
            ASSERT_EQ(readAll(text, layout, pieceSize), whole) << "pieces of " << pieceSize << " in:\n" << text;
        (whole.find("error ") == std::string::npos ? accepted : rejected)++;
    }
    // Both outcomes must actually occur, or the pieces test nothing.
    EXPECT_GT(accepted, 1000);
    EXPECT_GT(rejected, 1000);
}

TEST(InputReader, RecordsLongerThanTheBufferAndLineEndsAcrossPieces) {
    // A quoted field of 3 MB holding line ends, then CRLF split from its LF.
    const std::string big(3 << 20, 'a');
    const std::string text = "sym,close\r\n\"" + big + "\r\n" + big + "\",1\r\n" + "b,2\r\n\r\n";
    TableLayout layout;
    layout.by = "sym";
    const auto source = twopole_cli::textSource(text, "big.csv", 4093);
    InputTable table(*source, layout, 1000);
    TableRow row;
    ASSERT_TRUE(table.next(row));
    EXPECT_EQ(row.line, 2U);
    EXPECT_EQ(row.symbol, big + "\r\n" + big);
    ASSERT_TRUE(table.next(row));
    EXPECT_EQ(row.line, 4U);
    EXPECT_EQ(row.raw, "b,2");
    EXPECT_FALSE(table.next(row));
}

TEST(NumberText, ShortestTextReadsBackToTheSameBits) {
    std::mt19937 random(5);
    std::uniform_int_distribution<std::uint32_t> anyBits;
    for (int trial = 0; trial < 100000; ++trial) {
        const float value = std::bit_cast<float>(anyBits(random));
        for (const DecimalMark mark : {DecimalMark::Point, DecimalMark::Comma}) {
            std::string text;
            twopole_cli::appendFloat(text, value, mark);
            const auto parsed = twopole_cli::parseFloat(text, mark);
            ASSERT_FALSE(parsed.problem) << text;
            if ((std::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFU) > 0x7F800000U)
                ASSERT_EQ(text, "nan");
            else
                ASSERT_EQ(std::bit_cast<std::uint32_t>(parsed.value), std::bit_cast<std::uint32_t>(value)) << text;
        }
    }
}

TEST(NumberText, ShortDecimalsRoundAsTheGeneralParserDoes) {
    // Up to 7 digits with the point anywhere: the quick path for these must
    // give from_chars's bits exactly.
    std::mt19937 random(11);
    for (int trial = 0; trial < 300000; ++trial) {
        const int digits = 1 + static_cast<int>(random() % 7);
        std::string text = random() % 2 ? "-" : "";
        const int point = static_cast<int>(random() % (digits + 1));
        for (int i = 0; i < digits; ++i) {
            if (i == point && i > 0) text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        float expected = 0.0f;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        const auto parsed = twopole_cli::parseFloat(text);
        ASSERT_FALSE(parsed.problem) << text;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(parsed.value), std::bit_cast<std::uint32_t>(expected)) << text;
    }
}

TEST(NumberText, SignsWordsUnderflowAndOverflow) {
    const auto bits = [](const char* text, DecimalMark mark = DecimalMark::Point) {
        const auto parsed = twopole_cli::parseFloat(text, mark);
        EXPECT_FALSE(parsed.problem) << text;
        return std::bit_cast<std::uint32_t>(parsed.value);
    };
    const auto problem = [](const char* text, DecimalMark mark = DecimalMark::Point) {
        return twopole_cli::parseFloat(text, mark).problem;
    };
    EXPECT_EQ(bits("+5"), std::bit_cast<std::uint32_t>(5.0f));
    EXPECT_EQ(bits(" +2.5e1\t"), std::bit_cast<std::uint32_t>(25.0f));
    EXPECT_EQ(bits("+inf"), 0x7F800000U);
    EXPECT_EQ(bits("-Infinity"), 0xFF800000U);
    EXPECT_EQ(bits("NaN") & 0x7FFFFFFFU, 0x7FC00000U);
    // Underflow rounds as strtof rounds it: to a subnormal, or to a signed zero.
    EXPECT_EQ(bits("1e-50"), 0x00000000U);
    EXPECT_EQ(bits("-1e-50"), 0x80000000U);
    EXPECT_EQ(bits("1e-40"), std::bit_cast<std::uint32_t>(std::strtof("1e-40", nullptr)));
    EXPECT_EQ(bits("8e-46"), 0x00000001U);  // above half the smallest subnormal
    EXPECT_EQ(problem("1e39"), twopole_cli::ParseProblem::OutOfRange);
    EXPECT_EQ(problem("-3.5e38"), twopole_cli::ParseProblem::OutOfRange);
    // Underflow and overflow told apart by the digits and the exponent
    // together, not by the exponent alone.
    for (const char* zero : {"7e-46", "100000e-51", "0.00001e-41", "1e-99999999999999", ".5e-50"})
        EXPECT_EQ(bits(zero), 0x00000000U) << zero;
    EXPECT_EQ(bits("-0.000001e-44"), 0x80000000U);
    EXPECT_EQ(bits("-0,5e-50", DecimalMark::Comma), 0x80000000U);
    for (const char* huge : {"0.0000000001e49", "-1000e36", "1e99999999999999", "340282357000000000000000000000000000000"})
        EXPECT_EQ(problem(huge), twopole_cli::ParseProblem::OutOfRange) << huge;
    for (const char* bad : {"++5", "+-5", "+", "nan(1)", "5,5", "1.5.", "0x10", ""})
        EXPECT_EQ(problem(bad), twopole_cli::ParseProblem::NotANumber) << bad;
    // A decimal comma, and then a point is no number.
    EXPECT_EQ(bits("10,5", DecimalMark::Comma), std::bit_cast<std::uint32_t>(10.5f));
    EXPECT_EQ(bits("-1,25e2", DecimalMark::Comma), std::bit_cast<std::uint32_t>(-125.0f));
    EXPECT_EQ(problem("10.5", DecimalMark::Comma), twopole_cli::ParseProblem::NotANumber);
}

}  // namespace

namespace {

// The header and rows read, or the error, for the line-length limit.
std::string readWithLimit(const std::string& text, std::size_t maxLine, std::size_t pieceSize) {
    TableLayout layout;
    layout.maxLine = maxLine;
    return readAll(text, layout, pieceSize);
}

}  // namespace

TEST(InputReader, LineLongerThanTheLimitIsRefusedWithItsLineNumber) {
    const std::string x100(100, 'x');
    // Numbers written in 100 and 101 bytes.
    const std::string n100 = "1." + std::string(98, '0');
    const std::string n101 = "1." + std::string(99, '0');
    struct Case {
        const char* name;
        std::string text;
        std::string expect;  // what the result holds: the last row read, or the error
    };
    const Case cases[] = {
        {"a header of the limit, LF", x100 + "\n1\n", "2 [1]"},
        {"a header of the limit, CRLF", x100 + "\r\n1\r\n", "2 [1]"},
        {"a header of the limit, CR", x100 + "\r1\r", "2 [1]"},
        {"a last row of the limit, no line end", "close\n1\n" + n100, "3 [" + n100 + "]"},
        {"a header one byte over", x100 + "x\n1\n", "error fuzz.csv:1: the line is longer than 100 bytes"},
        {"a row one byte over", "close\n1\n2\n" + n101 + "\n4\n", "3 [2]"},
        {"a row one byte over: its number", "close\n1\n2\n" + n101 + "\n4\n", "error fuzz.csv:4: the line"},
        {"a last row over, no line end", "close\n1\n" + n101, "error fuzz.csv:3: the line"},
        {"a quoted field over, from its first line", "sym,close\n\"a\n" + x100 + "\",1\n", "error fuzz.csv:2:"},
        {"the way to raise it", "close\n" + n101 + "\n",
         "longer than 100 bytes, the most the tool reads as one line (a line is held in memory whole); raise the "
         "limit with --max-line, e.g. --max-line 400"},
    };
    for (const Case& c : cases) {
        for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{4096}}) {
            const std::string result = readWithLimit(c.text, 100, pieceSize);
            EXPECT_NE(result.find(c.expect), std::string::npos) << c.name << ", pieces of " << pieceSize << ":\n" << result;
        }
    }
}

// An input whose one line never ends, and how much of it has been read.
class EndlessLine : public twopole_cli::ByteSource {
public:
    std::size_t read(char* buffer, std::size_t size) override {
        std::memset(buffer, 'a', size);
        given += size;
        return size;
    }
    const std::string& name() const override { return name_; }
    std::size_t given = 0;

private:
    std::string name_ = "endless.csv";
};

TEST(InputReader, LineThatNeverEndsIsRefusedAtTheLimitNotAtTheEndOfMemory) {
    for (const std::size_t limit : {std::size_t{1000}, std::size_t{3} << 20}) {
        EndlessLine source;
        TableLayout layout;
        layout.maxLine = limit;
        try {
            InputTable table(source, layout, 4096);
            ADD_FAILURE() << "an endless line is read";
        } catch (const CliError& error) {
            EXPECT_NE(std::string(error.what()).find("endless.csv:1: the line is longer than"), std::string::npos)
                << error.what();
        }
        // The line and its line end, and no more, are held.
        EXPECT_LE(source.given, limit + 2) << limit;
        EXPECT_GE(source.given, limit) << limit;
    }
}
