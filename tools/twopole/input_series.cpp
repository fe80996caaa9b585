/*
 * Turns CSV text or a bare list of numbers into one series of floats, keeping the raw text of each
 * row beside its value. The first record decides the form: a lone field that parses as a number
 * means plain numbers, anything else is a header from which the column is chosen. One loop then
 * takes the data records and throws at the first bad one, so no partial series is returned.
 */
#include "input_series.hpp"

#include "cli_error.hpp"
#include "csv_reader.hpp"
#include "number_text.hpp"
#include "text.hpp"

#include <charconv>

namespace twopole_cli {

namespace {

// Gives nothing for "0", "12x", an empty text or a number too large for size_t.
std::optional<std::size_t> positiveNumber(const std::string& text) {
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number == 0) return std::nullopt;
    return number;
}

// Which field of each record holds the series.
std::size_t chooseColumn(const std::vector<std::string>& names, const std::optional<std::string>& column,
                         const std::string& source) {
    // Of several columns with the same name, the first wins.
    const auto named = [&](const std::string& wanted) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (lowercase(trimmed(names[i])) == lowercase(trimmed(wanted))) return i;
        return std::nullopt;
    };
    if (!column) return named("close").value_or(names.size() - 1);
    // Names are tried before numbers. With columns date, open, close, "3" matches no name and
    // gives index 2, "4" is reported as beyond the input, and "0" falls through to the
    // unknown-name error.
    if (const auto index = named(*column)) return *index;
    if (const auto number = positiveNumber(*column)) {
        if (*number <= names.size()) return *number - 1;
        throw usageError(source + ": there is no column " + *column + ": the input has " +
                         std::to_string(names.size()) + (names.size() == 1 ? " column" : " columns"));
    }
    std::string known;
    for (const std::string& name : names) known += (known.empty() ? "\"" : ", \"") + name + "\"";
    throw usageError(source + ": there is no column named \"" + *column + "\" (the columns are " + known + ")");
}

}  // namespace

InputSeries readInputSeries(std::string_view text, const std::string& source,
                            const std::optional<std::string>& column) {
    CsvReader reader(text, source);
    CsvRecord record;
    if (!reader.next(record)) throw usageError(source + ": the input is empty");

    InputSeries series;
    std::size_t fieldCount = record.fields.size();
    std::size_t index = 0;
    const bool plainNumbers = fieldCount == 1 && !parseFloat(record.fields[0].value()).problem;
    // The record already read is data in this case, so the loop below must start with it.
    bool haveRecord = plainNumbers;
    if (plainNumbers) {
        // No header: the one column is the series.
        series.header = "value";
        series.columnName = "value";
        // Called only for its check: "value" and "1" pass, "2" or "close" throws, and index stays
        // 0.
        chooseColumn({"value"}, column, source);
    } else {
        std::vector<std::string> names;
        for (const CsvField& field : record.fields) names.push_back(field.value());
        index = chooseColumn(names, column, source);
        // A number where the column's name should be means the file has no
        // header, and taking its first row for one would lose that row.
        if (!parseFloat(names[index]).problem) {
            throw usageError(source + ":" + std::to_string(record.line) + ": \"" + names[index] +
                             "\" is a number, not a column name: CSV input needs a header row");
        }
        series.header = std::string(record.raw);
        series.columnName = names[index];
        // Refills record, so the header text had to be copied first. A header with no rows after
        // it gives an empty series.
        haveRecord = reader.next(record);
    }

    for (; haveRecord; haveRecord = reader.next(record)) {
        const auto where = [&] { return source + ":" + std::to_string(record.line) + ": "; };
        if (record.raw.empty()) throw usageError(where() + "empty line");
        // Equal counts keep index within the fields of this row.
        if (record.fields.size() != fieldCount) {
            throw usageError(where() + std::to_string(record.fields.size()) +
                             (record.fields.size() == 1 ? " field" : " fields") + ", but the header has " +
                             std::to_string(fieldCount));
        }
        const CsvField& field = record.fields[index];
        // "nan" and "inf" parse without a problem, so they enter the series as values.
        const ParsedFloat parsed = field.quoted ? parseFloat(field.value()) : parseFloat(field.raw);
        if (parsed.problem) {
            const std::string value = field.value();
            throw usageError(where() + "column \"" + series.columnName + "\": \"" + value + "\" " +
                             (*parsed.problem == ParseProblem::OutOfRange ? "is beyond the single-precision range"
                                                                          : "is not a number"));
        }
        series.rows.push_back(record.raw);
        series.values.push_back(parsed.value);
    }
    return series;
}

}  // namespace twopole_cli
