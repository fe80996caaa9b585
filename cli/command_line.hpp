// The command line of the twopole tool.
#pragma once

#include "csv_reader.hpp"
#include "number_text.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace twopole_cli {

enum class Routine { Highpass, SuperSmoother };

// One output column: a routine at one period.
struct FilterRequest {
    Routine routine;
    std::int32_t period;
    std::size_t option = 0;  // which --filter option it comes from, counted from 0

    // The output column's heading, in the library's spelling: "SuperSmoother(20)".
    std::string heading() const;
};

// More columns than this is a mistake in a range, not a table anyone reads.
constexpr std::size_t MaxFilterColumns = 10000;
// --digits at most: far past the 9 significant digits a binary32 value holds.
constexpr int MaxDigits = 12;

struct Options {
    std::optional<std::filesystem::path> library;
    std::optional<std::string> column;
    std::optional<std::string> by;
    std::optional<std::string> output;   // a file, or "-" for standard output
    std::optional<std::string> outputDir;  // --output-dir: one output file per input file
    std::vector<FilterRequest> filters;  // in the order given, lists and ranges expanded
    // The input files in the order given, "-" for standard input; several are
    // each a series of their own.
    std::vector<std::string> inputs{"-"};
    char delimiter = ',';
    bool delimiterGiven = false;  // otherwise a header may show its own
    std::vector<std::string> missingMarkers;  // --na, beyond the built-in ones
    std::optional<char> thousands;  // --thousands: the digit-group separator read
    std::optional<int> digits;      // --digits: fixed decimals in the added columns
    std::optional<double> warmupTolerance;  // --drop-warmup's tolerance
    std::size_t maxLine = CsvReader::DefaultMaxRecord;  // --max-line: the longest input line, in bytes
    DecimalMark decimalMark = DecimalMark::Point;
    bool skipMissing = false;
    bool reverse = false;   // filter from the last row to the first
    bool noHeader = false;  // the first line is data; columns are named by number
    bool help = false;
    bool helpAll = false;
    bool version = false;
};

// Throws CliError (UsageError) for anything it cannot take.
Options parseCommandLine(const std::vector<std::string>& arguments);

// The short help that fits a screen, and the whole of it.
std::string usageText();
std::string fullUsageText();

// --drop-warmup's tolerance when --warmup-tol is not given.
constexpr double DefaultWarmupTolerance = 1e-3;

}  // namespace twopole_cli
