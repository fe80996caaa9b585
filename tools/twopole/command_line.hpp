// The command line of the twopole tool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace twopole_cli {

enum class Routine { Highpass, SuperSmoother };

struct FilterRequest {
    Routine routine;
    std::int32_t period;

    // The output column's heading, in the library's spelling: "SuperSmoother(20)".
    std::string heading() const;
};

struct Options {
    std::optional<std::filesystem::path> library;
    std::optional<std::string> column;
    std::optional<std::filesystem::path> output;
    std::vector<FilterRequest> filters;  // in the order given
    std::string input = "-";             // a file, or "-" for standard input
    bool help = false;
    bool version = false;
};

// Throws CliError (UsageError) for anything it cannot take.
Options parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText();

}  // namespace twopole_cli
