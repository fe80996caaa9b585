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
    std::string formatted;               // the output lines

    std::size_t rows() const { return symbols.size(); }
    void clear() {
        text.clear();
        ends.clear();
        values.clear();
        symbols.clear();
        missing.clear();
    }
};

// How output lines are written.
struct RowFormat {
    char delimiter = ',';
    DecimalMark decimalMark = DecimalMark::Point;
    std::size_t columns = 0;      // output columns
    std::size_t valuesPerRow = 1;  // filtered columns of the input
    std::string_view lineEnd = "\n";  // the input's: "\n", "\r\n" or "\r"
};

// Writes each row as read, then its filter columns (empty for a missing
// value), one line each, into batch.formatted.
void formatRows(RowBatch& batch, const RowFormat& format);

}  // namespace twopole_cli
