// twopole: runs the library's filters over a price series from the shell.
//
// It is a host of the library like any other: it loads the module at run
// time by file name and looks both routines up by name.
#include "cli_error.hpp"
#include "command_line.hpp"
#include "filter_library.hpp"
#include "input_series.hpp"
#include "number_text.hpp"
#include "output_file.hpp"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#ifndef TWOPOLE_VERSION
#define TWOPOLE_VERSION "unknown"
#endif

namespace twopole_cli {
namespace {

struct InputText {
    std::string text;
    std::string source;  // for messages
};

InputText readInput(const std::string& name) {
    if (name == "-") {
#if defined(_WIN32)
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        std::ostringstream buffer;
        buffer << std::cin.rdbuf();
        if (std::cin.bad()) throw usageError("cannot read standard input");
        return {buffer.str(), "<stdin>"};
    }
    std::error_code error;
    if (std::filesystem::is_directory(name, error)) throw usageError(name + ": is a folder, not a file");
    std::ifstream file(name, std::ios::binary | std::ios::ate);
    if (!file) throw usageError(name + ": cannot open: " + std::generic_category().message(errno));
    const std::streamoff size = file.tellg();
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    file.seekg(0);
    if (size < 0 || !file.read(text.data(), static_cast<std::streamsize>(text.size())))
        throw usageError(name + ": cannot read");
    return {std::move(text), name};
}

// The output must never replace the input it is computed from.
void refuseToOverwriteInput(const Options& options) {
    if (!options.output || options.input == "-") return;
    std::error_code error;
    const bool same = std::filesystem::equivalent(options.input, *options.output, error);
    if (same && !error)
        throw usageError("-o " + options.output->string() + " names the input file; choose another output file");
}

std::string formatResult(const InputSeries& series, const std::vector<FilterRequest>& filters,
                         const std::vector<std::vector<float>>& columns) {
    std::string out;
    out.reserve(series.header.size() + series.rows.size() * (24 + 14 * filters.size()));
    out += series.header;
    for (const FilterRequest& filter : filters) {
        out += ',';
        out += filter.heading();
    }
    out += '\n';
    for (std::size_t row = 0; row < series.rows.size(); ++row) {
        out += series.rows[row];
        for (const std::vector<float>& column : columns) {
            out += ',';
            appendFloat(out, column[row]);
        }
        out += '\n';
    }
    return out;
}

int run(const std::vector<std::string>& arguments) {
    const Options options = parseCommandLine(arguments);
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return Success;
    }
    if (options.version) {
        std::puts("twopole " TWOPOLE_VERSION);
        return Success;
    }
    refuseToOverwriteInput(options);

    const InputText input = readInput(options.input);
    const InputSeries series = readInputSeries(input.text, input.source, options.column);
    if (series.values.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw usageError(input.source + ": more rows than the library takes in one call (2147483647)");
    const FilterLibrary library = FilterLibrary::load(options.library);

    const auto count = static_cast<std::int32_t>(series.values.size());
    std::vector<std::vector<float>> columns;
    for (const FilterRequest& filter : options.filters) {
        std::vector<float>& column = columns.emplace_back(series.values.size());
        const TwoPoleRoutine routine =
            filter.routine == Routine::Highpass ? library.highpass() : library.superSmoother();
        routine(series.values.data(), filter.period, count, column.data());
    }
    writeOutput(options.output, formatResult(series, options.filters, columns));
    return Success;
}

}  // namespace
}  // namespace twopole_cli

int main(int argc, char** argv) {
    using namespace twopole_cli;
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const CliError& error) {
        std::fprintf(stderr, "twopole: %s\n", error.what());
        // Run with no arguments at all: say how it is used.
        if (argc <= 1) std::fputs("usage: twopole --filter ROUTINE:PERIOD [...] [FILE | -]   (see --help)\n", stderr);
        return error.status();
    } catch (const std::bad_alloc&) {
        std::fputs("twopole: out of memory\n", stderr);
        return Failure;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "twopole: %s\n", error.what());
        return Failure;
    }
}
