// The input of the command-line host, read a row at a time: a CSV file with a
// header row, or plain text with one number per line and no header; the one
// column the filters run over, and the column whose values name the series
// (symbols) under --by.
#pragma once

#include "byte_source.hpp"
#include "csv_reader.hpp"
#include "number_text.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace twopole_cli {

struct TableLayout {
    std::optional<std::string> column;  // a header name (any letter case) or a 1-based number
    std::optional<std::string> by;      // the same, for the symbol column
    char delimiter = ',';
    DecimalMark decimalMark = DecimalMark::Point;
    bool skipMissing = false;  // missing values leave the row's filter fields empty
};

struct TableRow {
    std::size_t line = 0;
    std::string_view raw;     // the row as written, without its line end
    float value = 0.0f;       // NaN when missing
    bool missing = false;
    std::string_view symbol;  // the --by field's value (quotes removed); empty without --by
};

class InputTable {
public:
    // Reads the header (or sees that there is none) and chooses the columns.
    // Throws CliError (UsageError) naming the input, the line and the fault.
    InputTable(ByteSource& source, const TableLayout& layout,
               std::size_t bufferSize = CsvReader::DefaultBufferSize);

    // The header row as written, or "value" for plain numbers.
    const std::string& header() const { return header_; }

    // The next data row; false at the end.  The row's text stays valid until
    // the next call.  Throws CliError (UsageError) for a bad row.
    bool next(TableRow& row);

    // True when the next row has not fully arrived yet (see CsvReader).
    bool mustReadMore() const { return !pending_ && reader_.mustReadMore(); }

private:
    [[noreturn]] void failRow(const std::string& what) const;
    std::string delimiterHint() const;

    CsvReader reader_;
    TableLayout layout_;
    CsvRecord record_;
    bool pending_ = false;  // record_ holds the first data row (plain numbers)
    std::string header_;
    std::size_t fieldCount_ = 0;
    std::size_t valueIndex_ = 0;
    std::optional<std::size_t> symbolIndex_;
    std::string valueName_;
    std::string valueText_;   // a quoted value, unquoted
    std::string symbolText_;  // a quoted symbol, unquoted
};

}  // namespace twopole_cli
