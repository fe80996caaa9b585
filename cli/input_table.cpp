#include "input_table.hpp"

#include "cli_error.hpp"
#include "quoted_text.hpp"
#include "text.hpp"

#include <bit>
#include <charconv>
#include <cstdint>
#include <vector>

namespace twopole_cli {

namespace {

std::optional<std::size_t> columnNumber(const std::string& text) {
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

// The field of each record that an option (--column, --by) names.
std::size_t namedColumn(const std::vector<std::string>& names, const std::string& wanted, const char* option,
                        const std::string& source) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (lowercase(trimmed(names[i])) == lowercase(trimmed(wanted))) return i;
    if (const auto number = columnNumber(wanted)) {
        if (*number == 0)
            throw usageError(std::string(option) + " 0: column numbers start at 1 (the columns are " +
                             listOfNames(names) + ")");
        if (*number <= names.size()) return *number - 1;
        throw usageError(source + ": " + option + " " + escapedText(wanted) + ": there is no column " + escapedText(wanted) +
                         ": the input has " + std::to_string(names.size()) +
                         (names.size() == 1 ? " column" : " columns"));
    }
    throw usageError(source + ": " + option + ": there is no column named " + quotedText(wanted) + " (the columns are " +
                     listOfNames(names) + ")");
}

// Without --column: the column named "close", or the only one.  Never the
// last of several, which in a file of date, adj_close and volume is volume.
std::size_t defaultColumn(const std::vector<std::string>& names, const std::string& source) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (lowercase(trimmed(names[i])) == "close") return i;
    if (names.size() == 1) return 0;
    throw usageError(source + ": no column is named \"close\"; the columns are " + listOfNames(names) +
                     ": choose one with --column NAME or --column NUMBER");
}

bool isNanBits(float value) { return (std::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFU) > 0x7F800000U; }

// The ways a missing value is written in exported files.
bool isMissingWord(std::string_view text) {
    const std::string word = lowercase(trimmed(std::string(text)));
    return word.empty() || word == "null" || word == "na" || word == "n/a" || word == "nan";
}

std::string delimiterName(char c) {
    return c == '\t' ? "tab" : std::string(1, c);
}

}  // namespace

InputTable::InputTable(ByteSource& source, const TableLayout& layout, std::size_t bufferSize)
    : reader_(source, layout.delimiter, bufferSize), layout_(layout) {
    const std::string& name = reader_.source();
    if (!reader_.next(record_)) throw usageError(name + ": the input is empty");
    fieldCount_ = record_.fields.size();

    std::vector<std::string> names;
    const bool plainNumbers =
        fieldCount_ == 1 && !parseFloat(record_.fields[0].value(), layout.decimalMark).problem;
    if (plainNumbers) {
        // No header: the one column is the series.
        names = {"value"};
        header_ = "value";
        pending_ = true;
    } else {
        for (const CsvField& field : record_.fields) names.push_back(field.value());
        header_ = std::string(record_.raw);
    }
    // A number where a column's name should be means the file has no
    // header, and taking its first row for one would lose that row.
    const auto refuseNumberAsName = [&](const std::string& columnName) {
        if (!plainNumbers && !parseFloat(columnName, layout.decimalMark).problem) {
            throw usageError(name + ":" + std::to_string(record_.line) + ": " + quotedText(columnName) +
                             " is a number, not a column name: CSV input needs a header row");
        }
    };
    if (!layout.column && !plainNumbers) {
        bool named = false;
        for (const std::string& columnName : names) named = named || lowercase(trimmed(columnName)) == "close";
        if (!named)
            for (const std::string& columnName : names) refuseNumberAsName(columnName);
    }
    valueIndex_ = layout.column ? namedColumn(names, *layout.column, "--column", name) : defaultColumn(names, name);
    if (layout.by) {
        symbolIndex_ = namedColumn(names, *layout.by, "--by", name);
        // Every distinct price would be a series of its own.
        if (*symbolIndex_ == valueIndex_)
            throw usageError(name + ": --by " + quotedText(*layout.by) + " names the column being filtered (" +
                             quotedText(names[valueIndex_]) + "); --by takes the column of symbols");
    }
    valueName_ = names[valueIndex_];
    refuseNumberAsName(valueName_);
}

std::string InputTable::delimiterHint() const {
    // "Datum;Schluss" read with commas is one column, and its rows are
    // either one field or split at their decimal commas.
    if (fieldCount_ != 1) return {};
    for (const char candidate : {';', '\t', '|', ','}) {
        if (candidate == layout_.delimiter) continue;
        if (header_.find(candidate) == std::string::npos && record_.raw.find(candidate) == std::string_view::npos)
            continue;
        const std::string option = candidate == '\t' ? "tab" : "'" + std::string(1, candidate) + "'";
        std::string hint = " (the header is a single column, but the lines hold '" + delimiterName(candidate) +
                           "': give --delimiter " + option;
        if (candidate != ',' && layout_.decimalMark == DecimalMark::Point)
            hint += ", and --decimal-comma for numbers such as 10,5";
        return hint + ")";
    }
    return {};
}

void InputTable::failRow(const std::string& what) const {
    throw usageError(reader_.source() + ":" + std::to_string(record_.line) + ": " + what);
}

bool InputTable::next(TableRow& row) {
    if (pending_) {
        pending_ = false;
    } else if (!reader_.next(record_)) {
        return false;
    }
    if (record_.fields.size() != fieldCount_) {
        const std::size_t count = record_.fields.size();
        failRow(std::to_string(count) + (count == 1 ? " field" : " fields") + ", but the header has " +
                std::to_string(fieldCount_) + delimiterHint());
    }

    const CsvField& field = record_.fields[valueIndex_];
    std::string_view text = field.raw;
    if (field.quoted) {
        valueText_ = field.value();
        text = valueText_;
    }
    row.line = record_.line;
    row.raw = record_.raw;
    const ParsedFloat parsed = parseFloat(text, layout_.decimalMark);
    if (!parsed.problem) {
        row.value = parsed.value;
        row.missing = layout_.skipMissing && isNanBits(parsed.value);
    } else if (isMissingWord(text)) {
        if (!layout_.skipMissing) {
            failRow("column " + quotedText(valueName_) + ": missing value " + quotedText(text) +
                    " (with --skip-missing, such rows get empty filter fields and the filters skip them)");
        }
        row.value = std::bit_cast<float>(0x7FC00000U);
        row.missing = true;
    } else {
        std::string hint = delimiterHint();
        if (hint.empty() && layout_.decimalMark == DecimalMark::Point && !parseFloat(text, DecimalMark::Comma).problem)
            hint = " (a decimal comma: give --decimal-comma, with a --delimiter other than ',')";
        failRow("column " + quotedText(valueName_) + ": " + quotedText(text) + " " +
                (*parsed.problem == ParseProblem::OutOfRange ? "is beyond the single-precision range"
                                                             : "is not a number") +
                hint);
    }

    if (symbolIndex_) {
        const CsvField& symbol = record_.fields[*symbolIndex_];
        if (symbol.quoted) {
            symbolText_ = symbol.value();
            row.symbol = symbolText_;
        } else {
            row.symbol = symbol.raw;
        }
    }
    return true;
}

}  // namespace twopole_cli
