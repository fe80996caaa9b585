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
// that many columns mean fewer rows a batch, not more memory.  A row longer
// than the text of a batch goes on its own, not copied.
constexpr std::size_t OutputsPerBatch = 1 << 17;
constexpr std::size_t MaxRowsPerBatch = 1 << 14;
constexpr std::size_t RowTextPerBatch = 1 << 20;

// The output must never replace the input it is computed from.
// Standard input is compared by what it really is: a shell's "< f.csv"
// names the file as surely as an operand does.
void refuseToOverwriteInput(const Options& options) {
    const auto target = replacedFile(options.output);
    if (!target) return;
    const bool fromStandardInput = options.input == "-";
    std::error_code error;
    const bool same = fromStandardInput ? isStandardInput(*target)
                                        : std::filesystem::equivalent(options.input, *target, error) && !error;
    if (same)
        throw failure("-o " + escapedText(*options.output, PathTextLimit) + " names the input file" +
                      (fromStandardInput ? " (standard input reads it)" : "") + "; choose another output file");
}

// Collects the header's pieces into writes of a sensible size; a piece
// that is long already (a long header as it lies in the reader's buffer) is
// written as it is, not copied.
class HeaderWriter {
public:
    explicit HeaderWriter(OutputTarget& output) : output_(output) {}
    void put(std::string_view text) {
        if (text.size() >= Chunk) {
            flush();
            output_.write(text);
            return;
        }
        pending_.append(text);
        if (pending_.size() >= Chunk) flush();
    }
    void flush() {
        if (!pending_.empty()) output_.write(pending_);
        pending_.clear();
    }

private:
    static constexpr std::size_t Chunk = 1 << 16;
    OutputTarget& output_;
    std::string pending_;
};

// A field of the output's header, `name` then `heading`, quoted as CSV when
// it must be.
void putCsvField(HeaderWriter& out, std::string_view name, std::string_view heading, char delimiter) {
    const std::string specials{delimiter, '"', '\r', '\n'};
    if (name.find_first_of(specials) == std::string_view::npos &&
        heading.find_first_of(specials) == std::string_view::npos) {
        out.put(name);
        out.put(heading);
        return;
    }
    out.put("\"");
    for (std::string_view part : {name, heading}) {
        for (std::size_t quote; (quote = part.find('"')) != std::string_view::npos; part.remove_prefix(quote + 1)) {
            out.put(part.substr(0, quote + 1));
            out.put("\"");
        }
        out.put(part);
    }
    out.put("\"");
}

// The input's header, then the headings.  One filtered column: the filter's
// name, "SuperSmoother(20)".  Several (a wide file): for each filter, one
// column per source column, named by both, "AAPL SuperSmoother(20)"; a
// source column whose name is empty or shared with another filtered column
// is named by its number, "column 3".  A file's byte-order mark and line
// end stay.
void writeHeader(OutputTarget& output, const InputTable& table, const std::vector<FilterRequest>& filters,
                 char delimiter) {
    HeaderWriter out(output);
    if (table.byteOrderMark()) out.put("\xEF\xBB\xBF");
    out.put(table.header());
    const std::vector<std::string_view>& names = table.valueNames();
    const bool wide = names.size() > 1;
    const std::vector<bool> shared = wide ? sharedNames(names) : std::vector<bool>{};
    std::vector<std::string> numbered(names.size());
    for (std::size_t j = 0; j < names.size() && wide; ++j)
        if (trimmedView(names[j]).empty() || shared[j])
            numbered[j] = "column " + std::to_string(table.valueNumbers()[j]) + " ";
    for (const FilterRequest& filter : filters) {
        const std::string heading = filter.heading();
        if (!wide) {
            out.put(std::string_view(&delimiter, 1));
            putCsvField(out, {}, heading, delimiter);
            continue;
        }
        for (std::size_t j = 0; j < names.size(); ++j) {
            out.put(std::string_view(&delimiter, 1));
            if (!numbered[j].empty()) {
                putCsvField(out, numbered[j], heading, delimiter);
            } else {
                // "AAPL " then the heading, without a copy of the name.
                putCsvField(out, trimmedView(names[j]), " " + heading, delimiter);
            }
        }
    }
    out.put(table.lineEnd());
    out.flush();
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
    layout.maxLine = options.maxLine;
    InputTable table(*source, layout, CsvReader::DefaultBufferSize, [](const std::string& warning) {
        std::fprintf(stderr, "twopole: warning: %s\n", warning.c_str());
    });
    const FilterLibrary library = FilterLibrary::load(options.library);
    const std::size_t width = table.valueNames().size();
    SymbolFilters filters(library, options.filters, options.skipMissing, width);
    const std::uint32_t onlySymbol = filters.symbol({});

    const std::unique_ptr<OutputTarget> output = openOutput(options.output);
    // Before the first row is read: the header lies in the reader's buffer.
    writeHeader(*output, table, options.filters, options.delimiter);
    const RowFormat format{options.delimiter, options.decimalMark, filters.columnCount(), width, table.lineEnd()};
    OutputPipeline pipeline(*output, format);

    const std::size_t rowsPerBatch =
        std::clamp<std::size_t>(OutputsPerBatch / filters.columnCount(), 1, MaxRowsPerBatch);
    TableRow row;
    RowBatch longRow;  // a row too long for a batch, on its own
    for (bool more = true; more;) {
        RowBatch& batch = pipeline.nextBatch();
        bool haveLongRow = false;
        try {
            while (batch.rows() < rowsPerBatch && batch.text.size() < RowTextPerBatch && (more = table.next(row))) {
                // First what can fail, so that a failing row leaves no trace.
                const std::uint32_t symbol = options.by ? filters.symbol(row.symbol) : onlySymbol;
                if (row.raw.size() > RowTextPerBatch) {
                    longRow.clear();
                    longRow.ends.push_back(0);
                    longRow.values.assign(row.values.begin(), row.values.end());
                    longRow.symbols.push_back(symbol);
                    longRow.missing.assign(row.missing.begin(), row.missing.end());
                    haveLongRow = true;
                    break;
                }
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
        if (haveLongRow) {
            // The rows before it go out first; then the row itself, written
            // from where it lies in the reader's buffer so that it is held
            // once, and its filter fields.
            pipeline.finish();
            filters.filter(longRow.values, longRow.symbols, longRow.outputs);
            formatRows(longRow, format);
            output->write(row.raw);
            output->write(longRow.formatted);
        }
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
