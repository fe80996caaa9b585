#include "row_batch.hpp"

namespace twopole_cli {

namespace {

// One filter value: the shortest text, or fixed decimals; quoted where its
// decimal comma is also the delimiter.
inline void appendValue(std::string& out, float value, const RowFormat& format) {
    if (format.digits < 0 && !(format.decimalMark == DecimalMark::Comma && format.delimiter == ',')) {
        appendFloat(out, value, format.decimalMark);
        return;
    }
    const std::size_t start = out.size();
    if (format.digits < 0)
        appendFloat(out, value, format.decimalMark);
    else
        appendFixed(out, value, format.digits, format.decimalMark);
    if (format.delimiter == ',' && out.find(',', start) != std::string::npos) {
        out.insert(start, 1, '"');
        out += '"';
    }
}

// `Plain`: the shortest text of each value, no leading field and no blanks,
// the usual run, kept free of the other cases' tests.
template <bool Plain>
void formatInto(RowBatch& batch, const RowFormat& format) {
    std::string& out = batch.formatted;
    const std::size_t count = batch.rows();
    // Plain pointers: appending to `out` could, for all the compiler knows,
    // change the vectors, and it would reload them for every value.
    const char* const text = batch.text.data();
    const std::size_t* const ends = batch.ends.data();
    const unsigned char* const missing = batch.missing.data();
    const float* const outputs = batch.outputs.data();
    // Nonzero where a warm-up output is left empty; null without --drop-warmup.
    const unsigned char* const blank = batch.blank.empty() ? nullptr : batch.blank.data();
    const std::size_t columns = format.columns;
    const char delimiter = format.delimiter;
    const DecimalMark mark = format.decimalMark;
    const std::string_view leading = batch.leading;
    // Each line ends as the input's lines do: CR or LF, and LF after a CR.
    const char lineEnd = format.lineEnd.front();
    const bool crlf = format.lineEnd.size() == 2;
    const auto put = [&](float value) {
        if constexpr (Plain)
            appendFloat(out, value, mark);
        else
            appendValue(out, value, format);
    };
    std::size_t start = 0;
    if (format.valuesPerRow > 1) {
        // A wide file: row r's outputs lie together, filter f on value j at
        // r * columns + f * width + j; a missing value empties its own fields.
        const std::size_t width = format.valuesPerRow;
        for (std::size_t r = 0; r < count; ++r) {
            if constexpr (!Plain) out.append(leading);
            out.append(text + start, ends[r] - start);
            start = ends[r];
            const float* const row = outputs + r * columns;
            const unsigned char* const rowMissing = missing + r * width;
            for (std::size_t k = 0; k < columns; ++k) {
                out += delimiter;
                if (rowMissing[k % width] != 0) continue;
                if constexpr (!Plain)
                    if (blank != nullptr && blank[r * columns + k] != 0) continue;
                put(row[k]);
            }
            out += lineEnd;
            if (crlf) out += '\n';
        }
        return;
    }
    for (std::size_t r = 0; r < count; ++r) {
        if constexpr (!Plain) out.append(leading);
        out.append(text + start, ends[r] - start);
        start = ends[r];
        for (std::size_t k = 0; k < columns; ++k) {
            out += delimiter;
            // A missing value's row gets empty filter fields.
            if (missing[r] != 0) continue;
            if constexpr (!Plain)
                if (blank != nullptr && blank[k * count + r] != 0) continue;
            put(outputs[k * count + r]);
        }
        out += lineEnd;
        if (crlf) out += '\n';
    }
}

}  // namespace

void formatRows(RowBatch& batch, const RowFormat& format) {
    batch.formatted.clear();
    batch.formatted.reserve(batch.text.size() + batch.rows() * (1 + batch.leading.size() + format.columns * 12));
    const bool plain = format.digits < 0 && !(format.decimalMark == DecimalMark::Comma && format.delimiter == ',') &&
                       batch.leading.empty() && batch.blank.empty();
    if (plain)
        formatInto<true>(batch, format);
    else
        formatInto<false>(batch, format);
}

}  // namespace twopole_cli
