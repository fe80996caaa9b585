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
#include "date_order.hpp"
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
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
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
void refuseToOverwriteInput(const std::string& input, const std::optional<std::string>& outputPath) {
    const auto target = replacedFile(outputPath);
    if (!target) return;
    const bool fromStandardInput = input == "-";
    std::error_code error;
    const bool same = fromStandardInput ? isStandardInput(*target)
                                        : std::filesystem::equivalent(input, *target, error) && !error;
    if (same)
        throw failure("-o " + escapedText(*outputPath, PathTextLimit) + " names the input file" +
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
                 char delimiter, bool fileColumn) {
    HeaderWriter out(output);
    if (table.byteOrderMark()) out.put("\xEF\xBB\xBF");
    if (!table.hasHeader()) {  // --no-header: none in, none out
        out.flush();
        return;
    }
    if (fileColumn) {
        out.put("file");
        out.put(std::string_view(&delimiter, 1));
    }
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

// A text as one CSV field: quoted when it holds the delimiter, a quote or a
// line break.
std::string csvField(std::string_view text, char delimiter) {
    if (text.find_first_of(std::string{delimiter, '"', '\r', '\n'}) == std::string_view::npos) return std::string(text);
    std::string field = "\"";
    for (const char c : text) {
        field += c;
        if (c == '"') field += '"';
    }
    return field + "\"";
}

// One output holds one table: its columns must mean the same in every file.
CliError differingHeaders(const std::string& firstName, std::string_view firstHeader, const std::string& name,
                          std::string_view header) {
    return usageError(name + ": its header differs from that of " + firstName + ", and the files go into one table:\n  " +
                      firstName + ": " + escapedText(firstHeader) + "\n  " + name + ": " + escapedText(header) +
                      "\n(give files of one layout, or --output-dir DIR for a file each)");
}

// Where the rows of the input files go, and in which form: one output (with
// a first column "file" when several files go to it), or one output file
// per input under --output-dir.
struct Destination {
    std::unique_ptr<OutputTarget> output;
    std::unique_ptr<OutputPipeline> pipeline;
    RowFormat format;
    std::string firstHeader;  // the first file's header, which every other must match
    std::string firstName;
};

class Runner {
public:
    explicit Runner(const Options& options) : options_(options) {}

    int run() {
        const bool severalIntoOne = options_.inputs.size() > 1 && !options_.outputDir;
        if (options_.outputDir) {
            const std::vector<std::filesystem::path> targets = outputFiles();
            for (std::size_t i = 0; i < options_.inputs.size(); ++i)
                refuseToOverwriteInput(options_.inputs[i], targets[i].string());
            if (options_.inputs.size() > 1) checkHeaders(false);
            for (std::size_t i = 0; i < options_.inputs.size(); ++i) {
                Destination destination;
                runFile(i, targets[i].string(), destination, false);
                finish(destination);
            }
            return Success;
        }
        for (const std::string& input : options_.inputs) refuseToOverwriteInput(input, options_.output);
        if (severalIntoOne) checkHeaders(true);
        Destination destination;
        for (std::size_t i = 0; i < options_.inputs.size(); ++i)
            runFile(i, options_.output, destination, severalIntoOne);
        finish(destination);
        return Success;
    }

private:
    // --output-dir DIR: DIR/NAME for each input, NAME its own file name
    // (a compressed input's .gz or .zst left off, as its output is plain).
    std::vector<std::filesystem::path> outputFiles() {
        const std::filesystem::path folder(*options_.outputDir);
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) {
            std::filesystem::create_directories(folder, error);
            if (error)
                throw failure("--output-dir " + escapedText(*options_.outputDir, PathTextLimit) +
                              ": cannot make the folder: " + error.message());
        }
        std::vector<std::filesystem::path> targets;
        for (const std::string& input : options_.inputs) {
            std::filesystem::path name = std::filesystem::path(input).filename();
            for (const char* suffix : {".gz", ".zst", ".zstd"})
                if (name.extension() == suffix && name.stem().has_extension()) name = name.stem();
            if (name.empty() || name == "." || name == "..")
                throw usageError("--output-dir: " + quotedText(input) + " names no file to name the output after");
            const std::filesystem::path target = folder / name;
            for (std::size_t k = 0; k < targets.size(); ++k)
                if (targets[k] == target)
                    throw usageError("--output-dir: " + quotedText(options_.inputs[k]) + " and " + quotedText(input) +
                                     " would both be written to " + escapedText(target.string(), PathTextLimit) +
                                     "; run them into separate folders");
            targets.push_back(target);
        }
        return targets;
    }

    TableLayout tableLayout() const {
        TableLayout layout;
        layout.column = options_.column;
        layout.by = options_.by;
        layout.delimiter = options_.delimiter;
        layout.delimiterGiven = options_.delimiterGiven;
        layout.decimalMark = options_.decimalMark;
        layout.skipMissing = options_.skipMissing;
        layout.maxLine = options_.maxLine;
        layout.noHeader = options_.noHeader;
        layout.missingMarkers = options_.missingMarkers;
        layout.thousands = options_.thousands;
        return layout;
    }

    static void warn(const std::string& warning) { std::fprintf(stderr, "twopole: warning: %s\n", warning.c_str()); }
    static void note(const std::string& text) { std::fprintf(stderr, "twopole: %s\n", text.c_str()); }

    // Several files: each is opened and its header read before any row is
    // written, so that a file that is missing, empty, lacks the columns
    // named or (into one table) has another header is refused with nothing
    // written, rather than after the files before it have gone out.  Only
    // the header is read (and a file whose header differs is refused
    // whatever its rows hold); a regular file is opened again for its rows.
    // What cannot be read twice (standard input, a pipe such as a shell's
    // <(zcat f.gz)) is kept open, its header read, for its turn.
    void checkHeaders(bool oneTable) {
        const TableLayout layout = tableLayout();
        held_.resize(options_.inputs.size());
        std::string firstHeader, firstName;
        for (std::size_t i = 0; i < options_.inputs.size(); ++i) {
            const std::string& input = options_.inputs[i];
            std::string header, name;
            std::error_code error;
            if (input == "-" || !std::filesystem::is_regular_file(input, error)) {
                HeldTable& held = held_[i];
                held.source = openInput(input);
                held.table =
                    std::make_unique<InputTable>(*held.source, layout, CsvReader::DefaultBufferSize, warn, note);
                header = held.table->header();
                name = held.source->name();
            } else {
                const std::unique_ptr<ByteSource> source = openInput(input);
                // No warnings or notes: they are given when the file is run.
                const InputTable table(*source, layout, HeaderBufferSize);
                header = table.header();
                name = source->name();
            }
            if (!oneTable) continue;
            if (i == 0) {
                firstHeader = std::move(header);
                firstName = std::move(name);
            } else if (header != firstHeader) {
                throw differingHeaders(firstName, firstHeader, name, header);
            }
        }
    }

    void finish(Destination& destination) {
        if (!destination.output) return;
        destination.pipeline->finish();
        destination.output->commit();
    }

    void runFile(std::size_t index, const std::optional<std::string>& outputPath, Destination& destination,
                 bool fileColumn) {
        const std::string& input = options_.inputs[index];
        // An input that cannot be read twice was opened, and its header
        // read, by checkHeaders.
        HeldTable held;
        if (index < held_.size()) held = std::move(held_[index]);
        if (!held.table) {
            held.source = openInput(input);
            held.table = std::make_unique<InputTable>(*held.source, tableLayout(), CsvReader::DefaultBufferSize, warn,
                                                      note);
        }
        ByteSource* const source = held.source.get();
        InputTable& table = *held.table;
        if (!library_) library_.emplace(FilterLibrary::load(options_.library));
        const std::size_t width = table.valueNames().size();
        SymbolFilters filters(*library_, options_.filters, options_.skipMissing, width, options_.warmupTolerance);

        const std::string header(table.header());
        if (!destination.output) {
            destination.output = openOutput(outputPath);
            // Before the first row is read: the header lies in the reader's buffer.
            writeHeader(*destination.output, table, options_.filters, table.delimiter(), fileColumn);
            destination.format = RowFormat{table.delimiter(), options_.decimalMark, filters.columnCount(), width,
                                           table.lineEnd(), options_.digits.value_or(-1)};
            destination.pipeline = std::make_unique<OutputPipeline>(*destination.output, destination.format);
            destination.firstHeader = header;
            destination.firstName = source->name();
        } else if (header != destination.firstHeader) {
            // checkHeaders has compared them; a file changed since is still refused.
            throw differingHeaders(destination.firstName, destination.firstHeader, source->name(), header);
        }
        const std::string leading =
            fileColumn ? csvField(input, table.delimiter()) + std::string(1, table.delimiter()) : std::string();
        DateOrder dates(table, options_.by.has_value(), options_.reverse, warn);
        if (options_.reverse)
            runBackwards(table, filters, destination, leading, dates);
        else
            runForwards(table, filters, destination, leading, dates);
        // Each file's rows are out before the next file is opened, so that
        // a bad row there keeps them on standard output.
        destination.pipeline->finish();
    }

    static void filterBatch(SymbolFilters& filters, RowBatch& batch) {
        if (filters.marksWarmup()) filters.markWarmup(batch.symbols, batch.missing, batch.blank);
        filters.filter(batch.values, batch.symbols, batch.outputs);
    }

    static std::size_t rowsPerBatch(const SymbolFilters& filters) {
        return std::clamp<std::size_t>(OutputsPerBatch / filters.columnCount(), 1, MaxRowsPerBatch);
    }

    void runForwards(InputTable& table, SymbolFilters& filters, Destination& destination, const std::string& leading,
                     DateOrder& dates) {
        OutputPipeline& pipeline = *destination.pipeline;
        OutputTarget& output = *destination.output;
        const std::uint32_t onlySymbol = filters.symbol({});
        const std::size_t batchRows = rowsPerBatch(filters);
        TableRow row;
        RowBatch longRow;  // a row too long for a batch, on its own
        for (bool more = true; more;) {
            RowBatch& batch = pipeline.nextBatch();
            batch.leading = leading;
            bool haveLongRow = false;
            try {
                while (batch.rows() < batchRows && batch.text.size() < RowTextPerBatch && (more = table.next(row))) {
                    // First what can fail, so that a failing row leaves no trace.
                    const std::uint32_t symbol = options_.by ? filters.symbol(row.symbol) : onlySymbol;
                    if (row.date) dates.see(row, symbol);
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
                if (output.writesThrough()) {
                    filterBatch(filters, batch);
                    pipeline.submit();
                    pipeline.finish();
                }
                throw;
            }
            filterBatch(filters, batch);
            pipeline.submit();
            if (haveLongRow) {
                // The rows before it go out first; then the row itself, written
                // from where it lies in the reader's buffer so that it is held
                // once, and its filter fields.
                pipeline.finish();
                filterBatch(filters, longRow);
                formatRows(longRow, destination.format);
                output.write(leading);
                output.write(row.raw);
                output.write(longRow.formatted);
            }
        }
    }

    // --reverse: every row is read into memory first, then filtered from the
    // last to the first, and written in the file's own order.
    void runBackwards(InputTable& table, SymbolFilters& filters, Destination& destination,
                      const std::string& leading, DateOrder& dates) {
        const std::size_t width = filters.valuesPerRow(), columns = filters.columnCount();
        const std::uint32_t onlySymbol = filters.symbol({});
        RowBatch all;
        TableRow row;
        while (table.next(row)) {
            const std::uint32_t symbol = options_.by ? filters.symbol(row.symbol) : onlySymbol;
            if (row.date) dates.see(row, symbol);
            all.text.append(row.raw);
            all.ends.push_back(all.text.size());
            all.values.insert(all.values.end(), row.values.begin(), row.values.end());
            all.symbols.push_back(symbol);
            all.missing.insert(all.missing.end(), row.missing.begin(), row.missing.end());
        }
        const std::size_t count = all.rows();
        // Each row's outputs (and blanks), row by row in file order.
        std::vector<float> outputs(count * columns);
        std::vector<unsigned char> blanks(filters.marksWarmup() ? count * columns : 0);
        const std::size_t batchRows = rowsPerBatch(filters);
        RowBatch piece;
        for (std::size_t end = count; end > 0;) {
            const std::size_t begin = end > batchRows ? end - batchRows : 0;
            piece.clear();
            for (std::size_t r = end; r-- > begin;) {
                piece.values.insert(piece.values.end(), all.values.begin() + r * width,
                                    all.values.begin() + (r + 1) * width);
                piece.symbols.push_back(all.symbols[r]);
                piece.missing.insert(piece.missing.end(), all.missing.begin() + r * width,
                                     all.missing.begin() + (r + 1) * width);
            }
            filterBatch(filters, piece);
            const std::size_t rows = end - begin;
            for (std::size_t i = 0; i < rows; ++i) {
                const std::size_t r = end - 1 - i;
                for (std::size_t k = 0; k < columns; ++k) {
                    const std::size_t from = width == 1 ? k * rows + i : i * columns + k;
                    outputs[r * columns + k] = piece.outputs[from];
                    if (!blanks.empty()) blanks[r * columns + k] = piece.blank[from];
                }
            }
            end = begin;
        }
        // Written in the file's order, in batches laid out as filtered ones.
        OutputPipeline& pipeline = *destination.pipeline;
        for (std::size_t begin = 0; begin < count;) {
            const std::size_t end = std::min(count, begin + batchRows);
            const std::size_t rows = end - begin;
            RowBatch& batch = pipeline.nextBatch();
            batch.leading = leading;
            const std::size_t textStart = begin == 0 ? 0 : all.ends[begin - 1];
            batch.text.assign(all.text, textStart, all.ends[end - 1] - textStart);
            for (std::size_t r = begin; r < end; ++r) batch.ends.push_back(all.ends[r] - textStart);
            batch.symbols.assign(all.symbols.begin() + begin, all.symbols.begin() + end);
            batch.missing.assign(all.missing.begin() + begin * width, all.missing.begin() + end * width);
            batch.outputs.resize(rows * columns);
            if (!blanks.empty()) batch.blank.resize(rows * columns);
            for (std::size_t i = 0; i < rows; ++i)
                for (std::size_t k = 0; k < columns; ++k) {
                    const std::size_t to = width == 1 ? k * rows + i : i * columns + k;
                    batch.outputs[to] = outputs[(begin + i) * columns + k];
                    if (!blanks.empty()) batch.blank[to] = blanks[(begin + i) * columns + k];
                }
            pipeline.submit();
            begin = end;
        }
    }

    // An input opened and its header read; the source outlives its table.
    struct HeldTable {
        std::unique_ptr<ByteSource> source;
        std::unique_ptr<InputTable> table;
    };
    // Reading only a header (which the buffer grows for when longer).
    static constexpr std::size_t HeaderBufferSize = 1 << 16;

    const Options& options_;
    std::optional<FilterLibrary> library_;
    std::vector<HeldTable> held_;  // by input, where checkHeaders kept one open
};

int run(const std::vector<std::string>& arguments) {
    const Options options = parseCommandLine(arguments);
    if (options.help || options.helpAll) {
        std::fputs((options.helpAll ? fullUsageText() : usageText()).c_str(), stdout);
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
    return Runner(options).run();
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
