#include "input_table.hpp"

#include "cli_error.hpp"
#include "quoted_text.hpp"
#include "text.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <deque>
#include <cstdint>
#include <vector>

namespace twopole_cli {

namespace {

std::optional<std::size_t> columnNumber(std::string_view text) {
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

using Names = std::vector<std::string_view>;

// The field of each record that an option (--column, --by) names.
// `hint` follows the message when no column matches: a file read with the
// wrong delimiter has one column whose name is the whole header.
std::size_t namedColumn(const Names& names, std::string_view wanted, const char* option, const std::string& source,
                        const std::string& hint) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (sameName(names[i], wanted)) return i;
    if (const auto number = columnNumber(wanted)) {
        if (*number == 0)
            throw usageError(std::string(option) + " 0: column numbers start at 1 (the columns are " +
                             listOfNames(names) + ")");
        if (*number <= names.size()) return *number - 1;
        throw usageError(source + ": " + option + " " + escapedText(wanted) + ": there is no column " + escapedText(wanted) +
                         ": the input has " + std::to_string(names.size()) +
                         (names.size() == 1 ? " column" : " columns") + hint);
    }
    throw usageError(source + ": " + option + ": there is no column named " + quotedText(wanted) + " (the columns are " +
                     listOfNames(names) + ")" + hint);
}

// --column's list: names and numbers, and ranges FROM..TO of either (in the
// header's order, both ends included), each column at most once.  A name
// that holds ',' or '..' is given by its number.
std::vector<std::size_t> chosenColumns(const Names& names, const std::string& wanted, const std::string& source,
                                       const std::string& hint, const char* option = "--column") {
    const bool list = wanted.find(',') != std::string::npos || wanted.find("..") != std::string::npos;
    if (!list) return {namedColumn(names, wanted, option, source, hint)};
    const std::string where = source + ": " + option + " " + quotedText(wanted) + ": ";
    const auto column = [&](const std::string& item) {
        try {
            return namedColumn(names, item, option, source, hint);
        } catch (const CliError& error) {
            throw usageError(std::string(error.what()) + " (in a list, a name that holds ',' or '..' is given "
                             "by its number)");
        }
    };
    std::vector<std::size_t> chosen;
    std::vector<bool> taken(names.size(), false);
    std::size_t position = 0;
    for (;;) {
        const std::size_t comma = wanted.find(',', position);
        const std::string item = wanted.substr(position, comma == std::string::npos ? std::string::npos : comma - position);
        if (trimmed(item).empty()) throw usageError(where + "an empty item in the list");
        std::size_t from, to;
        if (const std::size_t dots = item.find(".."); dots != std::string::npos) {
            // An open end runs to the first or the last column: 2.., ..CCC.
            const std::string left = item.substr(0, dots), right = item.substr(dots + 2);
            if (trimmed(left).empty() && trimmed(right).empty()) throw usageError(where + "a range with no ends");
            from = trimmed(left).empty() ? 0 : column(left);
            to = trimmed(right).empty() ? names.size() - 1 : column(right);
            if (from > to)
                throw usageError(where + "the range " + quotedText(item) + " runs backwards (column " +
                                 std::to_string(from + 1) + " comes after column " + std::to_string(to + 1) + ")");
        } else {
            from = to = column(item);
        }
        for (std::size_t i = from; i <= to; ++i) {
            if (taken[i]) throw usageError(where + "column " + quotedText(names[i]) + " is named twice");
            taken[i] = true;
            chosen.push_back(i);
        }
        if (comma == std::string::npos) break;
        position = comma + 1;
    }
    return chosen;
}

// Without --column: the column named "close", or the only one.  Never the
// last of several, which in a file of date, adj_close and volume is volume.
std::size_t defaultColumn(const Names& names, const std::string& source) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (sameName(names[i], "close")) return i;
    if (names.size() == 1) return 0;
    throw usageError(source + ": no column is named \"close\"; the columns are " + listOfNames(names) +
                     ": choose one with --column NAME or --column NUMBER");
}

bool isNanBits(float value) { return (std::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFU) > 0x7F800000U; }

// The ways a missing value is written in exported files.
bool isMissingWord(std::string_view text) {
    const std::string_view word = trimmedView(text);
    return word.empty() || sameName(word, "null") || sameName(word, "na") || sameName(word, "n/a") ||
           sameName(word, "nan");
}

std::string delimiterName(char c) {
    return c == '\t' ? "tab" : std::string(1, c);
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "Jan 02, 2024", "Tue, 2 Jan 2024 10:00 AM": a date or a time written with
// words, whose every word names a month or a day, or is AM, PM, UTC or GMT.
bool isWordyDate(std::string_view text) {
    static constexpr std::string_view Words[] = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "sept", "oct", "nov", "dec", "january",
        "february", "march", "april", "june", "july", "august", "september", "october", "november", "december",
        "mon", "tue", "wed", "thu", "fri", "sat", "sun", "monday", "tuesday", "wednesday", "thursday", "friday",
        "saturday", "sunday", "am", "pm", "utc", "gmt"};
    bool digit = false;
    for (std::size_t i = 0; i < text.size();) {
        if (!isAsciiLetter(text[i])) {
            digit = digit || isDigit(text[i]);
            if (!isDigit(text[i]) && std::string_view(" -/.:,+").find(text[i]) == std::string_view::npos) return false;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && isAsciiLetter(text[end])) ++end;
        const std::string word = lowercase(std::string(text.substr(i, end - i)));
        if (std::find(std::begin(Words), std::end(Words), word) == std::end(Words)) return false;
        i = end;
    }
    return digit;
}

// A ticker that starts with a digit (0700.HK, 7203.T): not a number, a
// date or a time, and not a number with a unit of up to three letters or a
// percent sign (12.5M, 1.2bn, 0.45%).
bool isDigitSymbol(std::string_view text) {
    if (!parseFloat(text).problem || parseDate(text) || isWordyDate(text)) return false;
    std::size_t i = 0;
    while (i < text.size() && isDigit(text[i])) ++i;
    if (i + 1 < text.size() && (text[i] == '.' || text[i] == ',') && isDigit(text[i + 1])) {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i;
    }
    const std::string_view rest = text.substr(i);
    if (rest == "%") return false;
    bool letters = !rest.empty(), anyLetter = false;
    for (const char c : rest) {
        letters = letters && isAsciiLetter(c);
        anyLetter = anyLetter || isAsciiLetter(c);
    }
    return anyLetter && !(letters && rest.size() <= 3);
}

// A value that may name a series: it starts with a letter (or a character
// beyond ASCII), so that it is neither a number, a number with a unit
// ("12.5M", "0.45%") nor a date or time in digits, and it is not a date
// written with words.  Short, as symbols are.
bool isSymbolLike(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    const auto first = static_cast<unsigned char>(text.front());
    if (isDigit(text.front())) return isDigitSymbol(text);
    if (!isAsciiLetter(text.front()) && first < 0x80) return false;
    if (!parseFloat(text).problem) return false;  // nan, inf
    return !isWordyDate(text);
}

// Whether a column can be named for --by by its name, as it can be typed:
// a short plain word that no other column shares; by its number otherwise.
bool namesItself(std::string_view name, bool shared) {
    bool plain = !name.empty() && name.size() <= 64 && name.front() != '-' && !shared && !columnNumber(name);
    for (const char c : name) plain = plain && (isAsciiLetter(c) || isDigit(c) || c == '_' || c == '.' || c == '-');
    return plain;
}

}  // namespace

InputTable::InputTable(ByteSource& source, const TableLayout& layout, std::size_t bufferSize, Warning warn,
                       Warning note)
    : reader_(source, layout.delimiter, layout.maxLine, bufferSize), layout_(layout), warn_(std::move(warn)) {
    const std::string& name = reader_.source();
    if (!reader_.next(record_)) throw usageError(name + ": the input is empty");
    // A header of one field that holds ';' or a tab and no ',' shows the
    // file's delimiter: "Datum;Schluss" is two columns, not one.
    if (!layout.delimiterGiven && record_.fields.size() == 1 && !record_.fields[0].quoted) {
        const std::string_view line = record_.raw;
        const bool semicolon = line.find(';') != std::string_view::npos, tab = line.find('\t') != std::string_view::npos;
        if (semicolon != tab) {
            const char found = semicolon ? ';' : '\t';
            reader_.rereadLast(record_, found);
            if (note)
                note(name + ": the " + std::string(layout.noHeader ? "first line" : "header") + " holds " +
                     (semicolon ? "';'" : "tabs") + " and no ',': reading and writing the file with --delimiter " +
                     (semicolon ? "';'" : "tab") + " (give --delimiter to choose another)");
        }
    }
    layout_.delimiter = reader_.delimiter();
    fieldCount_ = record_.fields.size();
    for (const std::string& marker : layout.missingMarkers)
        markerIsNumber_ = markerIsNumber_ || !parseFloat(marker, layout.decimalMark).problem;

    // The names are views of the header where it lies in the reader's
    // buffer, so that a long header is held once.
    Names names;
    names.reserve(record_.fields.size());
    std::deque<std::string> numberNames;
    const bool plainNumbers =
        fieldCount_ == 1 && !parseFloat(record_.fields[0].text(valueText_), layout.decimalMark).problem;
    const bool headerless = plainNumbers || layout.noHeader;
    if (layout.noHeader) {
        // No header: the columns are named by number, and the first line is data.
        for (std::size_t i = 0; i < fieldCount_; ++i) names.push_back(numberNames.emplace_back(std::to_string(i + 1)));
        header_ = {};
        pending_ = true;
    } else if (plainNumbers) {
        // No header: the one column is the series.
        names = {"value"};
        header_ = "value";
        pending_ = true;
    } else {
        for (const CsvField& field : record_.fields) {
            std::string unquoted;
            const std::string_view text = field.text(unquoted);
            // Only a quoted name with "" in it is a text of its own.
            names.push_back(unquoted.empty() ? text : std::string_view(unquotedNames_.emplace_back(std::move(unquoted))));
        }
        header_ = record_.raw;
        for (const char candidate : {';', '\t', '|', ','})
            if (header_.find(candidate) != std::string_view::npos) headerDelimiters_ += candidate;
    }
    // A number where a column's name should be means the file has no
    // header, and taking its first row for one would lose that row.
    const auto refuseNumberAsName = [&](std::string_view columnName) {
        if (!headerless && !parseFloat(columnName, layout.decimalMark).problem) {
            throw usageError(name + ":" + std::to_string(record_.line) + ": " + quotedText(columnName) +
                             " is a number, not a column name: CSV input needs a header row (for a file without "
                             "one, give --no-header and name the columns by number)");
        }
    };
    if (!layout.column && !headerless) {
        bool named = false;
        for (const std::string_view columnName : names) named = named || sameName(columnName, "close");
        if (!named)
            for (const std::string_view columnName : names) refuseNumberAsName(columnName);
    }
    const std::string hint = delimiterHint();
    valueIndices_ = layout.column ? chosenColumns(names, *layout.column, name, hint)
                                  : std::vector<std::size_t>{defaultColumn(names, name)};
    taken_.assign(names.size(), false);
    for (const std::size_t index : valueIndices_) taken_[index] = true;
    if (layout.by) {
        // A name that holds a comma is one column; otherwise a list.
        bool whole = false;
        for (const std::string_view columnName : names) whole = whole || sameName(columnName, *layout.by);
        symbolIndices_ = whole ? std::vector<std::size_t>{namedColumn(names, *layout.by, "--by", name, hint)}
                               : chosenColumns(names, *layout.by, name, hint, "--by");
        // Every distinct price would be a series of its own.
        for (const std::size_t symbolIndex : symbolIndices_) {
            if (taken_[symbolIndex])
                throw usageError(name + ": --by " + quotedText(*layout.by) + " names a column being filtered (" +
                                 quotedText(names[symbolIndex]) + "); --by takes the column of symbols");
        }
        for (const std::size_t symbolIndex : symbolIndices_) taken_[symbolIndex] = true;
    }
    for (const std::size_t index : valueIndices_) {
        valueNames_.push_back(names[index]);
        valueLabels_.push_back(quotedText(names[index]));
        valueNumbers_.push_back(index + 1);
        refuseNumberAsName(names[index]);
    }
    // The first columns not taken may hold the dates; their names outlive
    // the header for the message.
    for (std::size_t i = 0; i < names.size() && names_.size() < 64; ++i)
        names_.push_back(quotedText(names[i]));
    if (!layout.by && !plainNumbers && warn_) {
        const std::vector<bool> shared = sharedNames(names);
        textColumns_.reserve(names.size() - valueIndices_.size());
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!taken_[i]) textColumns_.push_back({i, namesItself(names[i], shared[i]), quotedText(names[i]), {}});
    }
    if (!warn_) dateWatch_ = DateWatch::Off;
}

std::string InputTable::symbolLabel() const {
    std::string label;
    for (const std::size_t index : symbolIndices_) {
        if (!label.empty()) label += ", ";
        label += quotedText(record_.fields[index].value());
    }
    return label;
}

bool InputTable::isMissing(std::string_view text) const {
    if (isMissingWord(text)) return true;
    const std::string_view word = trimmedView(text);
    for (const std::string& marker : layout_.missingMarkers)
        if (word == trimmedView(marker)) return true;
    return false;
}

// The first column, of those not filtered or under --by, whose value in the
// first row is a date; and a column of times of day right after it, whose
// times go with its dates.
void InputTable::chooseDateColumn() {
    dateWatch_ = DateWatch::Off;
    std::string scratch;
    for (std::size_t i = 0; i < names_.size() && i < record_.fields.size(); ++i) {
        if (taken_[i] || !parseDate(record_.fields[i].text(scratch))) continue;
        dateIndex_ = i;
        dateLabel_ = names_[i];
        if (i + 1 < names_.size() && !taken_[i + 1] && parseTimeOfDay(record_.fields[i + 1].text(scratch))) {
            timeIndex_ = i + 1;
            dateLabel_ += " and " + names_[i + 1];
        }
        dateWatch_ = DateWatch::Watching;
        return;
    }
}

void InputTable::readDate(TableRow& row) {
    row.date.reset();
    const std::string_view text = trimmedView(record_.fields[dateIndex_].text(dateScratch_));
    if (text.empty()) return;
    auto date = parseDate(text);
    std::optional<std::int64_t> time = std::int64_t{0};
    std::string_view timeText;
    if (timeIndex_) {
        timeText = trimmedView(record_.fields[*timeIndex_].text(timeScratch_));
        time = timeText.empty() ? std::optional<std::int64_t>(0) : parseTimeOfDay(timeText);
    }
    // Not a date after all (a note, a total): the column is no longer watched.
    if (!date || !time) {
        dateWatch_ = DateWatch::Off;
        return;
    }
    date->keys[0] += *time;
    date->keys[1] += *time;
    row.date = date;
    if (timeIndex_) {
        dateJoined_.assign(text);
        dateJoined_ += ' ';
        dateJoined_.append(timeText);
        row.dateText = dateJoined_;
    } else {
        row.dateText = text;
    }
}

// A column of symbols read without --by: AAA's last rows would feed BBB's
// first.  Each column that holds a value that is not symbol-like (a date, a
// number) is dropped at once, so that a plain file of dates and prices costs
// nothing after its first row.
void InputTable::watchForSeveralSeries() {
    if (warnedOfSeries_) {  // the dates' watch has said it
        textColumns_.clear();
        return;
    }
    // The columns still watched are moved down over those dropped, in one
    // pass: a header may hold many columns, and most go on the first row.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < textColumns_.size(); ++k) {
        TextColumn& column = textColumns_[k];
        std::string unquoted;
        const std::string_view value = trimmedView(record_.fields[column.index].text(unquoted));
        if (!value.empty()) {  // a missing symbol says nothing
            if (!isSymbolLike(value)) continue;
            if (!column.last.empty() && value != column.last) {
                warnedOfSeries_ = true;
                // The name as it can be typed: a plain word is not escaped.
                const std::string option =
                    column.byName ? column.label.substr(1, column.label.size() - 2) : std::to_string(column.index + 1);
                warn_(reader_.source() + ":" + std::to_string(record_.line) + ": column " + column.label +
                      " changes from " + quotedText(column.last) + " to " + quotedText(value) +
                      ", and without --by every row is filtered as one series; if each of its values is a series "
                      "of its own (a symbol), give --by " + option);
                textColumns_.clear();
                return;
            }
            column.last.assign(value);
        }
        if (kept != k) textColumns_[kept] = std::move(column);
        ++kept;
    }
    textColumns_.resize(kept);
}

std::string InputTable::delimiterHint() const {
    // "Datum;Schluss" read with commas is one column, and its rows are
    // either one field or split at their decimal commas.
    if (fieldCount_ != 1) return {};
    for (const char candidate : {';', '\t', '|', ','}) {
        if (candidate == layout_.delimiter) continue;
        if (headerDelimiters_.find(candidate) == std::string::npos &&
            record_.raw.find(candidate) == std::string_view::npos)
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

    row.line = record_.line;
    row.raw = record_.raw;
    const std::size_t count = valueIndices_.size();
    row.values.resize(count);
    row.missing.resize(count);
    for (std::size_t j = 0; j < count; ++j) readValue(j, row);

    if (!textColumns_.empty()) watchForSeveralSeries();
    if (symbolIndices_.size() == 1) {
        row.symbol = record_.fields[symbolIndices_[0]].text(symbolText_);
    } else if (!symbolIndices_.empty()) {
        // Each value's length, then the value: no two lists of values join
        // into the same key, whatever bytes they hold.
        symbolKey_.clear();
        for (const std::size_t index : symbolIndices_) {
            const std::string_view text = record_.fields[index].text(symbolText_);
            const auto size = static_cast<std::uint32_t>(text.size());
            symbolKey_.append(reinterpret_cast<const char*>(&size), sizeof size);
            symbolKey_.append(text);
        }
        row.symbol = symbolKey_;
    }
    if (dateWatch_ == DateWatch::Undecided) chooseDateColumn();
    if (dateWatch_ == DateWatch::Watching)
        readDate(row);
    else
        row.date.reset();
    return true;
}

namespace {

// Digits in groups of three, split by `separator` ("1,234,567.50"): the
// text without them, or nullopt where the groups are not so (1,5 or
// 12,34), so that a decimal comma is never read as a separator.
std::optional<std::string> ungrouped(std::string_view text, char separator, DecimalMark mark) {
    text = trimmedView(text);
    std::string plain;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) plain += text[i++];
    const char decimal = mark == DecimalMark::Comma ? ',' : '.';
    std::size_t group = 0, groups = 0;
    bool seen = false;
    for (; i < text.size() && text[i] != decimal && text[i] != 'e' && text[i] != 'E'; ++i) {
        const char c = text[i];
        if (isDigit(c)) {
            plain += c;
            ++group;
            continue;
        }
        // A space separator also stands for the no-break spaces (U+00A0,
        // U+202F) that French and other exports write.
        std::size_t width = 0;
        if (c == separator) width = 1;
        else if (separator == ' ' && text.substr(i, 2) == "\xC2\xA0") width = 2;
        else if (separator == ' ' && text.substr(i, 3) == "\xE2\x80\xAF") width = 3;
        if (width == 0) return std::nullopt;
        if (group == 0 || group > 3 || (groups > 0 && group != 3)) return std::nullopt;
        ++groups;
        group = 0;
        seen = true;
        i += width - 1;
    }
    if (!seen || group != 3) return std::nullopt;
    plain.append(text.substr(i));
    return plain;
}

}  // namespace

void InputTable::readValue(std::size_t j, TableRow& row) {
    const std::string_view text = record_.fields[valueIndices_[j]].text(valueText_);
    ParsedFloat parsed = markerIsNumber_ && isMissing(text) ? ParsedFloat{0.0f, ParseProblem::NotANumber}
                                                             : parseFloat(text, layout_.decimalMark);
    if (parsed.problem && layout_.thousands && !isMissing(text)) {
        // Only once the plain reading fails: digit groups cost nothing to
        // files without them.
        if (const auto plain = ungrouped(text, *layout_.thousands, layout_.decimalMark))
            parsed = parseFloat(*plain, layout_.decimalMark);
    }
    if (!parsed.problem) {
        row.values[j] = parsed.value;
        row.missing[j] = layout_.skipMissing && isNanBits(parsed.value) ? 1 : 0;
    } else if (isMissing(text)) {
        if (!layout_.skipMissing) {
            failRow("column " + valueLabels_[j] + ": missing value " + quotedText(text) +
                    " (with --skip-missing, such rows get empty filter fields and the filters skip them)");
        }
        row.values[j] = std::bit_cast<float>(0x7FC00000U);
        row.missing[j] = 1;
    } else {
        std::string hint = delimiterHint();
        if (hint.empty() && !layout_.thousands) {
            for (const char separator : {',', '.', ' ', '\''}) {
                const auto plain = ungrouped(text, separator, layout_.decimalMark);
                if (separator == (layout_.decimalMark == DecimalMark::Comma ? ',' : '.') || !plain ||
                    parseFloat(*plain, layout_.decimalMark).problem)
                    continue;
                const std::string option = separator == ' ' ? "space" : "'" + std::string(1, separator) + "'";
                hint = " (digits in groups of three: give --thousands " + option + ")";
                break;
            }
        }
        if (layout_.decimalMark == DecimalMark::Point && !parseFloat(text, DecimalMark::Comma).problem) {
            const std::string comma = " a decimal comma: give --decimal-comma";
            hint = hint.empty() ? " (" + comma.substr(1) + ")" : hint.substr(0, hint.size() - 1) + "; or" + comma + ")";
        }
        failRow("column " + valueLabels_[j] + ": " + quotedText(text) + " " +
                (*parsed.problem == ParseProblem::OutOfRange ? "is beyond the single-precision range"
                                                             : "is not a number") +
                hint);
    }
}

}  // namespace twopole_cli
