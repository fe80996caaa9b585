/*
 * Splits CSV text into records in one forward pass. Each call of CsvReader::next starts at
 * position_, scans field by field to the record's line end and leaves position_ and line_ at the
 * next record. Records and fields are views into the caller's text, which must outlive them;
 * CsvField::value makes a copy.
 */
#include "csv_reader.hpp"

#include "cli_error.hpp"

namespace twopole_cli {

std::string CsvField::value() const {
    if (!quoted) return std::string(raw);
    std::string value;
    value.reserve(raw.size());
    // Stays inside the outer quotes. For raw "a""b" it adds a, adds the first inner quote, skips
    // the second and adds b, giving a"b.
    for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
        value += raw[i];
        if (raw[i] == '"') ++i;  // the second quote of a ""
    }
    return value;
}

CsvReader::CsvReader(std::string_view text, std::string source) : text_(text), source_(std::move(source)) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") position_ = 3;
}

void CsvReader::fail(std::size_t line, const std::string& what) const {
    throw usageError(source_ + ":" + std::to_string(line) + ": " + what);
}

bool CsvReader::next(CsvRecord& record) {
    // Nothing but line ends left: the text is over.
    if (text_.find_first_not_of("\r\n", position_) == std::string_view::npos) {
        position_ = text_.size();
        return false;
    }

    // A blank line before further text is still a record, with one empty field.
    record.line = line_;
    record.fields.clear();
    const std::size_t start = position_;
    const std::size_t size = text_.size();
    std::size_t i = position_;
    for (;;) {
        CsvField field;
        const std::size_t fieldStart = i;
        if (i < size && text_[i] == '"') {
            // line_ moves on with line ends inside the quotes, but an unclosed quote is reported
            // where it opened.
            const std::size_t openingLine = line_;
            field.quoted = true;
            ++i;
            for (;;) {
                if (i >= size) fail(openingLine, "quoted field is never closed");
                const char c = text_[i];
                if (c == '"') {
                    if (i + 1 < size && text_[i + 1] == '"') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // Counts CRLF once, at its LF; a CR counts by itself when no LF follows.
                if (c == '\n' || (c == '\r' && (i + 1 >= size || text_[i + 1] != '\n'))) ++line_;
                ++i;
            }
            if (i < size && text_[i] != ',' && text_[i] != '\r' && text_[i] != '\n')
                fail(line_, "text after the closing quote of a quoted field");
        } else {
            while (i < size && text_[i] != ',' && text_[i] != '\r' && text_[i] != '\n') {
                if (text_[i] == '"') fail(line_, "quote inside an unquoted field (quote the whole field)");
                ++i;
            }
        }
        field.raw = text_.substr(fieldStart, i - fieldStart);
        record.fields.push_back(field);
        if (i < size && text_[i] == ',') {
            // A comma is always followed by another field, so "a," yields two, the second empty.
            ++i;
            continue;
        }
        break;
    }
    record.raw = text_.substr(start, i - start);

    // The line end: CRLF, LF, or a lone CR.
    if (i < size && text_[i] == '\r') ++i;
    if (i < size && text_[i] == '\n') ++i;
    if (i > start + record.raw.size()) ++line_;
    position_ = i;
    return true;
}

}  // namespace twopole_cli
