// The input of the command-line host: a CSV file with a header row, or plain
// text with one number per line and no header, and the one column of it that
// the filters run over.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace twopole_cli {

struct InputSeries {
    std::string header;                // the header row as written, or "value" for plain numbers
    std::string columnName;            // the column the values come from
    std::vector<std::string_view> rows;  // each data row as written, without its line end
    std::vector<float> values;         // the chosen column, one binary32 value a row
};

// Reads `text` (which must outlive the result: rows point into it).
// `column` is a header name (any letter case) or a 1-based number; by default
// the column named "close", else the last one.  Throws CliError (UsageError)
// naming `source`, the line and the fault.
InputSeries readInputSeries(std::string_view text, const std::string& source,
                            const std::optional<std::string>& column);

}  // namespace twopole_cli
