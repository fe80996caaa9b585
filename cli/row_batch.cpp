#include "row_batch.hpp"

namespace twopole_cli {

void formatRows(RowBatch& batch, const RowFormat& format) {
    std::string& out = batch.formatted;
    out.clear();
    const std::size_t count = batch.rows();
    out.reserve(batch.text.size() + count * (1 + format.columns * 12));
    // Plain pointers: appending to `out` could, for all the compiler knows,
    // change the vectors, and it would reload them for every value.
    const char* const text = batch.text.data();
    const std::size_t* const ends = batch.ends.data();
    const unsigned char* const missing = batch.missing.data();
    const float* const outputs = batch.outputs.data();
    const std::size_t columns = format.columns;
    const char delimiter = format.delimiter;
    // Each line ends as the input's lines do: CR or LF, and LF after a CR.
    const char lineEnd = format.lineEnd.front();
    const bool crlf = format.lineEnd.size() == 2;
    std::size_t start = 0;
    if (format.valuesPerRow > 1) {
        // A wide file: row r's outputs lie together, filter f on value j at
        // r * columns + f * width + j; a missing value empties its own fields.
        const std::size_t width = format.valuesPerRow;
        for (std::size_t r = 0; r < count; ++r) {
            out.append(text + start, ends[r] - start);
            start = ends[r];
            const float* const row = outputs + r * columns;
            const unsigned char* const rowMissing = missing + r * width;
            for (std::size_t k = 0; k < columns; ++k) {
                out += delimiter;
                if (rowMissing[k % width] == 0) appendFloat(out, row[k], format.decimalMark);
            }
            out += lineEnd;
            if (crlf) out += '\n';
        }
        return;
    }
    for (std::size_t r = 0; r < count; ++r) {
        out.append(text + start, ends[r] - start);
        start = ends[r];
        for (std::size_t k = 0; k < columns; ++k) {
            out += delimiter;
            // A missing value's row gets empty filter fields.
            if (missing[r] == 0) appendFloat(out, outputs[k * count + r], format.decimalMark);
        }
        out += lineEnd;
        if (crlf) out += '\n';
    }
}

}  // namespace twopole_cli
