// A batch of input rows on their way through the tool: read, filtered, then
// formatted as output text.
#pragma once

#include "number_text.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace twopole_cli {

struct RowBatch {
    std::string text;                    // the rows as written, one after the other
    std::vector<std::size_t> ends;       // where each row's text ends
    std::vector<float> values;           // RowFormat::valuesPerRow a row
    std::vector<std::uint32_t> symbols;
    std::vector<unsigned char> missing;  // one a value; bytes, not std::vector<bool>'s bits
    std::vector<float> outputs;          // laid out as SymbolFilters::filter writes them
    // With --drop-warmup: one a output, laid out as `outputs`, nonzero where
    // the output still carries the start-up transient and is left empty.
    std::vector<unsigned char> blank;
    std::string formatted;               // the output lines
    // Written before each row (several input files): the file's name as a
    // CSV field and the delimiter; empty for none.  All rows of a batch
    // come from one file.
    std::string leading;

    std::size_t rows() const { return symbols.size(); }
    void clear() {
        text.clear();
        ends.clear();
        values.clear();
        symbols.clear();
        missing.clear();
        blank.clear();
    }
};

// How output lines are written.
struct RowFormat {
    char delimiter = ',';
    DecimalMark decimalMark = DecimalMark::Point;
    std::size_t columns = 0;      // output columns
    std::size_t valuesPerRow = 1;  // filtered columns of the input
    std::string_view lineEnd = "\n";  // the input's: "\n", "\r\n" or "\r"
    int digits = -1;  // fixed decimals (--digits), or -1 for the shortest text
};

// Writes each row as read, then its filter columns (empty for a missing
// value or a blanked warm-up), one line each, into batch.formatted.  A value
// with a decimal comma in a comma-separated file is quoted.
void formatRows(RowBatch& batch, const RowFormat& format);

}  // namespace twopole_cli
