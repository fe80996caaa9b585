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

struct Options {
    std::optional<std::filesystem::path> library;
    std::optional<std::string> column;
    std::optional<std::string> by;
    std::optional<std::string> output;   // a file, or "-" for standard output
    std::vector<FilterRequest> filters;  // in the order given, lists and ranges expanded
    std::string input = "-";             // a file, or "-" for standard input
    char delimiter = ',';
    std::size_t maxLine = CsvReader::DefaultMaxRecord;  // --max-line: the longest input line, in bytes
    DecimalMark decimalMark = DecimalMark::Point;
    bool skipMissing = false;
    bool help = false;
    bool version = false;
};

// Throws CliError (UsageError) for anything it cannot take.
Options parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText();

}  // namespace twopole_cli
