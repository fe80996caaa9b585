// twopole: runs the library's filters over a price series from the shell.
//
// It is a host of the library like any other: it loads the continuing-filter
// module at run time by file name and looks its functions up by name.  Rows
// are read, filtered and written in batches, each series' states carried
// from one batch to the next, so memory stays the same whatever the size of
// the input.
#include "byte_source.hpp"
#include "cli_error.hpp"
#include "command_line.hpp"
#include "filter_library.hpp"
#include "input_table.hpp"
#include "number_text.hpp"
#include "output_file.hpp"
#include "symbol_filters.hpp"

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
constexpr std::size_t OutputsPerBatch = 1 << 19;
constexpr std::size_t MaxRowsPerBatch = 1 << 16;
constexpr std::size_t RowTextPerBatch = 8 << 20;
constexpr std::size_t OutputFlushSize = 1 << 20;

// The output must never replace the input it is computed from.
void refuseToOverwriteInput(const Options& options) {
    if (options.input == "-") return;
    const auto target = replacedFile(options.output);
    if (!target) return;
    std::error_code error;
    const bool same = std::filesystem::equivalent(options.input, *target, error);
    if (same && !error)
        throw usageError("-o " + *options.output + " names the input file; choose another output file");
}

// One batch of input rows, kept until their outputs are written.
struct Batch {
    std::string text;                 // the rows as written, one after the other
    std::vector<std::size_t> ends;    // where each row's text ends
    std::vector<float> values;
    std::vector<std::uint32_t> symbols;
    std::vector<bool> missing;
    std::vector<float> outputs;       // column k of row r at k * rows + r

    std::size_t rows() const { return values.size(); }
    void clear() {
        text.clear();
        ends.clear();
        values.clear();
        symbols.clear();
        missing.clear();
    }
};

class RowWriter {
public:
    RowWriter(OutputTarget& target, char delimiter, DecimalMark mark)
        : target_(target), delimiter_(delimiter), mark_(mark) {
        buffer_.reserve(OutputFlushSize + (1 << 16));
    }

    void header(const std::string& header, const std::vector<FilterRequest>& filters) {
        buffer_ += header;
        for (const FilterRequest& filter : filters) {
            buffer_ += delimiter_;
            buffer_ += filter.heading();
        }
        buffer_ += '\n';
    }

    void rows(const Batch& batch, std::size_t columns) {
        const std::size_t count = batch.rows();
        std::size_t start = 0;
        for (std::size_t r = 0; r < count; ++r) {
            buffer_.append(batch.text, start, batch.ends[r] - start);
            start = batch.ends[r];
            const bool missing = batch.missing[r];
            for (std::size_t k = 0; k < columns; ++k) {
                buffer_ += delimiter_;
                // A missing value's row gets empty filter fields.
                if (!missing) appendFloat(buffer_, batch.outputs[k * count + r], mark_);
            }
            buffer_ += '\n';
            if (buffer_.size() >= OutputFlushSize) flush();
        }
    }

    void flush() {
        target_.write(buffer_);
        buffer_.clear();
    }

private:
    OutputTarget& target_;
    char delimiter_;
    DecimalMark mark_;
    std::string buffer_;
};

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

    const std::unique_ptr<ByteSource> source = openInput(options.input);
    TableLayout layout;
    layout.column = options.column;
    layout.by = options.by;
    layout.delimiter = options.delimiter;
    layout.decimalMark = options.decimalMark;
    layout.skipMissing = options.skipMissing;
    InputTable table(*source, layout);
    const FilterLibrary library = FilterLibrary::load(options.library);
    SymbolFilters filters(library, options.filters, options.skipMissing);
    const std::uint32_t onlySymbol = filters.symbol({});

    const std::unique_ptr<OutputTarget> output = openOutput(options.output);
    RowWriter writer(*output, options.delimiter, options.decimalMark);
    writer.header(table.header(), options.filters);

    const std::size_t rowsPerBatch = std::clamp<std::size_t>(OutputsPerBatch / filters.columnCount(), 1, MaxRowsPerBatch);
    Batch batch;
    TableRow row;
    bool more = true;
    while (more) {
        batch.clear();
        try {
            while (batch.rows() < rowsPerBatch && batch.text.size() < RowTextPerBatch && (more = table.next(row))) {
                batch.text.append(row.raw);
                batch.ends.push_back(batch.text.size());
                batch.values.push_back(row.value);
                batch.symbols.push_back(options.by ? filters.symbol(row.symbol) : onlySymbol);
                batch.missing.push_back(row.missing);
            }
        } catch (const CliError&) {
            // Written as it goes (standard output, a FIFO): every row before
            // the bad one is written, so that what was read is not lost.
            if (output->writesThrough()) {
                filters.filter(batch.values, batch.symbols, batch.outputs);
                writer.rows(batch, filters.columnCount());
                writer.flush();
            }
            throw;
        }
        filters.filter(batch.values, batch.symbols, batch.outputs);
        writer.rows(batch, filters.columnCount());
    }
    writer.flush();
    output->commit();
    return Success;
}

}  // namespace
}  // namespace twopole_cli

int main(int argc, char** argv) {
    using namespace twopole_cli;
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
