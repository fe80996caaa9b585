// twopole: runs the library's filters over a price series from the shell.
//
// It is a host of the library like any other: it loads the continuing-filter
// module at run time by full path and looks its functions up by name.  Rows
// are read, filtered and written in batches, each series' states carried
// from one batch to the next, so memory stays the same whatever the size of
// the input; the batches are formatted and written on other threads while
// the next ones are read.
#include "byte_source.hpp"
#include "cli_error.hpp"
#include "command_line.hpp"
#include "filter_library.hpp"
#include "input_table.hpp"
#include "number_text.hpp"
#include "output_file.hpp"
#include "output_pipeline.hpp"
#include "quoted_text.hpp"
#include "row_batch.hpp"
#include "symbol_filters.hpp"
#include "text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#ifndef TWOPOLE_VERSION
#define TWOPOLE_VERSION "unknown"
#endif

namespace twopole_cli {
namespace {

// A batch holds at most this many filter outputs, and this much row text, so
// that many columns mean fewer rows a batch, not more memory.
constexpr std::size_t OutputsPerBatch = 1 << 17;
constexpr std::size_t MaxRowsPerBatch = 1 << 14;
constexpr std::size_t RowTextPerBatch = 1 << 20;

// The output must never replace the input it is computed from.
void refuseToOverwriteInput(const Options& options) {
    if (options.input == "-") return;
    const auto target = replacedFile(options.output);
    if (!target) return;
    std::error_code error;
    const bool same = std::filesystem::equivalent(options.input, *target, error);
    if (same && !error)
        throw failure("-o " + escapedText(*options.output, PathTextLimit) +
                      " names the input file; choose another output file");
}

// A field of the output's header, quoted as CSV when it must be.
std::string csvField(const std::string& text, char delimiter) {
    if (text.find_first_of(std::string{delimiter, '"', '\r', '\n'}) == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// One filtered column: the filter's name, "SuperSmoother(20)".  Several (a
// wide file): for each filter, one column per source column, named by both,
// "AAPL SuperSmoother(20)"; a source column whose name is empty or shared
// with another filtered column is named by its number, "column 3".
std::string headerLine(const InputTable& table, const std::vector<FilterRequest>& filters, char delimiter) {
    std::string line = table.header();
    const std::vector<std::string>& names = table.valueNames();
    std::vector<std::string> sources;
    for (std::size_t j = 0; j < names.size() && names.size() > 1; ++j) {
        const std::string name = trimmed(names[j]);
        const bool shared = std::count_if(names.begin(), names.end(), [&](const std::string& other) {
                                return lowercase(trimmed(other)) == lowercase(name);
                            }) > 1;
        sources.push_back((name.empty() || shared ? "column " + std::to_string(table.valueNumbers()[j]) : name) + " ");
    }
    if (sources.empty()) sources.push_back("");
    for (const FilterRequest& filter : filters) {
        for (const std::string& source : sources) {
            line += delimiter;
            line += csvField(source + filter.heading(), delimiter);
        }
    }
    return line + '\n';
}

int run(const std::vector<std::string>& arguments) {
    const Options options = parseCommandLine(arguments);
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return Success;
    }
    if (options.version) {
        // The version, then the SIMD path of the library it would filter
        // with; a library that cannot be loaded is said, and the version stands.
        std::puts("twopole " TWOPOLE_VERSION);
        try {
            const FilterLibrary library = FilterLibrary::load(options.library);
            if (library.lanes != nullptr) std::printf("lanes: %s\n", library.lanes());
        } catch (const CliError& error) {
            std::fflush(stdout);
            std::fprintf(stderr, "twopole: %s\n", error.what());
        }
        return Success;
    }
    refuseToOverwriteInput(options);

    const std::unique_ptr<ByteSource> source = openInput(options.input);
    TableLayout layout;
    layout.column = options.column;
    layout.by = options.by;
    layout.delimiter = options.delimiter;
    layout.decimalMark = options.decimalMark;
    layout.skipMissing = options.skipMissing;
    InputTable table(*source, layout);
    const FilterLibrary library = FilterLibrary::load(options.library);
    const std::size_t width = table.valueNames().size();
    SymbolFilters filters(library, options.filters, options.skipMissing, width);
    const std::uint32_t onlySymbol = filters.symbol({});

    const std::unique_ptr<OutputTarget> output = openOutput(options.output);
    output->write(headerLine(table, options.filters, options.delimiter));
    const RowFormat format{options.delimiter, options.decimalMark, filters.columnCount(), width};
    OutputPipeline pipeline(*output, format);

    const std::size_t rowsPerBatch =
        std::clamp<std::size_t>(OutputsPerBatch / filters.columnCount(), 1, MaxRowsPerBatch);
    TableRow row;
    for (bool more = true; more;) {
        RowBatch& batch = pipeline.nextBatch();
        try {
            while (batch.rows() < rowsPerBatch && batch.text.size() < RowTextPerBatch && (more = table.next(row))) {
                // First what can fail, so that a failing row leaves no trace.
                const std::uint32_t symbol = options.by ? filters.symbol(row.symbol) : onlySymbol;
                batch.text.append(row.raw);
                batch.ends.push_back(batch.text.size());
                batch.values.insert(batch.values.end(), row.values.begin(), row.values.end());
                batch.symbols.push_back(symbol);
                batch.missing.insert(batch.missing.end(), row.missing.begin(), row.missing.end());
                // A live feed: what has come so far goes out before the tool
                // waits for more.
                if (table.mustReadMore()) break;
            }
        } catch (const CliError&) {
            // Written as it goes (standard output, a FIFO): every row before
            // the bad one is written, so that what was read is not lost.
            if (output->writesThrough()) {
                filters.filter(batch.values, batch.symbols, batch.outputs);
                pipeline.submit();
                pipeline.finish();
            }
            throw;
        }
        filters.filter(batch.values, batch.symbols, batch.outputs);
        pipeline.submit();
    }
    pipeline.finish();
    output->commit();
    return Success;
}

}  // namespace
}  // namespace twopole_cli

int main(int argc, char** argv) {
    using namespace twopole_cli;
    FilterLibrary::restrictSystemSearch();
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const CliError& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "twopole: %s\n", error.what());
        // Run with no arguments at all: say how it is used.
        if (argc <= 1) std::fputs("usage: twopole --filter ROUTINE:PERIODS [...] [FILE | -]   (see --help)\n", stderr);
        return error.status();
    } catch (const std::bad_alloc&) {
        std::fputs("twopole: out of memory\n", stderr);
        return Failure;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "twopole: %s\n", error.what());
        return Failure;
    }
}
