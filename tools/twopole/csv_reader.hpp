// Reads CSV text (RFC 4180: quoted fields with "" for a quote, CRLF or LF
// line ends) one record at a time, keeping each record's text as written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace twopole_cli {

struct CsvField {
    std::string_view raw;  // as written, quotes included
    bool quoted = false;

    // The field's value: quotes removed and "" turned back into ".
    std::string value() const;
};

struct CsvRecord {
    std::size_t line = 0;   // 1-based line on which the record starts
    std::string_view raw;   // the record as written, without its line end
    std::vector<CsvField> fields;
};

class CsvReader {
public:
    // `source` names the input in messages ("prices.csv", "<stdin>").  A
    // UTF-8 byte-order mark at the start is skipped.
    CsvReader(std::string_view text, std::string source);

    // Reads the next record into `record`; false at the end of the text.
    // Line ends after the last record are not records.  Throws CliError
    // (UsageError) for a quote that is never closed, text after a closing
    // quote, or a quote inside an unquoted field.
    bool next(CsvRecord& record);

    const std::string& source() const { return source_; }

private:
    [[noreturn]] void fail(std::size_t line, const std::string& what) const;

    std::string_view text_;
    std::size_t position_ = 0;
    std::size_t line_ = 1;
    std::string source_;
};

}  // namespace twopole_cli
