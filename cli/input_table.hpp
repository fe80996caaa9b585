// The input of the command-line host, read a row at a time: a CSV file with a
// header row, or plain text with one number per line and no header; the
// columns the filters run over (one, or several of a wide file), and the
// column whose values name the series (symbols) under --by.
#pragma once

#include "byte_source.hpp"
#include "csv_reader.hpp"
#include "date_text.hpp"
#include "number_text.hpp"

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace twopole_cli {

struct TableLayout {
    // A header name (any letter case) or a 1-based number, or a list of
    // them and of ranges FROM..TO of either, both ends included.
    std::optional<std::string> column;
    // The same, for the symbol column, or a list of columns whose values
    // together name a series (symbol,exchange).
    std::optional<std::string> by;
    char delimiter = ',';
    bool delimiterGiven = false;  // otherwise a header of one field may show its own
    bool noHeader = false;        // the first line is data; columns are named by number
    std::vector<std::string> missingMarkers;  // --na: more texts that mean a missing value
    std::optional<char> thousands;            // --thousands: the digit-group separator
    DecimalMark decimalMark = DecimalMark::Point;
    bool skipMissing = false;  // missing values leave the row's filter fields empty
    std::size_t maxLine = CsvReader::DefaultMaxRecord;  // the longest line read, its line end apart
};

struct TableRow {
    std::size_t line = 0;
    std::string_view raw;     // the row as written, without its line end
    // One value per filtered column, in the order the columns were named;
    // NaN where missing.
    std::vector<float> values;
    std::vector<unsigned char> missing;
    // The --by field's value (quotes removed), or for several --by columns
    // their values joined into one key; empty without --by.
    std::string_view symbol;
    // The first date-like column's value, read (with the time of day of a
    // column of times beside it); nullopt for an empty one, or where no
    // column holds dates.
    std::optional<DateValue> date;
    std::string_view dateText;  // as written, for messages
};

class InputTable {
public:
    // What the table tells its reader without stopping: a sign that the
    // rows hold several series.
    using Warning = std::function<void(const std::string&)>;

    // Reads the header (or sees that there is none) and chooses the columns.
    // Throws CliError (UsageError) naming the input, the line and the fault.
    // Without --by, `warn` is told once when a column of text, such as
    // symbols, changes value from one row to the next: all rows are still
    // one series, which is seldom what such a file means.
    // `note` is told when the header shows the file's delimiter, which is
    // then used.
    InputTable(ByteSource& source, const TableLayout& layout,
               std::size_t bufferSize = CsvReader::DefaultBufferSize, Warning warn = {}, Warning note = {});

    // The header row as written, or "value" for plain numbers.  Like
    // valueNames(), it lies in the reader's buffer (a long header is held
    // once) and is valid until the first call of next().
    std::string_view header() const { return header_; }
    // False under --no-header: no header is read, and none is written.
    bool hasHeader() const { return !layout_.noHeader; }
    // The delimiter read and written: the one given, or the one the header shows.
    char delimiter() const { return reader_.delimiter(); }
    const std::string& source() const { return reader_.source(); }

    // The date-like column watched for rows that go back in time, quoted
    // for messages ("\"date\"", or "\"date\" and \"time\""); empty when
    // there is none (known after the first row).
    const std::string& dateLabel() const { return dateLabel_; }
    // The --by values of the row just read, as a person reads them:
    // "AAA" or "AAA", "XNYS".
    std::string symbolLabel() const;

    // One warning a file of rows that hold several series: whether it has
    // been given (by the table's own watch, or by the dates' watch).
    bool warnedOfSeries() const { return warnedOfSeries_; }
    void markWarnedOfSeries() { warnedOfSeries_ = true; }

    // The input's own form, which the output keeps: a byte-order mark at the
    // start, and the first line's end (LF, CRLF or CR).
    bool byteOrderMark() const { return reader_.byteOrderMark(); }
    std::string_view lineEnd() const { return reader_.lineEnd(); }

    // The filtered columns: their names (unquoted, as in the header; valid
    // until the first call of next()) and 1-based numbers, in the order named.
    const std::vector<std::string_view>& valueNames() const { return valueNames_; }
    const std::vector<std::size_t>& valueNumbers() const { return valueNumbers_; }

    // The next data row; false at the end.  The row's text stays valid until
    // the next call.  Throws CliError (UsageError) for a bad row.
    bool next(TableRow& row);

    // True when the next row has not fully arrived yet (see CsvReader).
    bool mustReadMore() const { return !pending_ && reader_.mustReadMore(); }

private:
    [[noreturn]] void failRow(const std::string& what) const;
    // Column j of the filtered columns, into row.values[j] and row.missing[j].
    void readValue(std::size_t j, TableRow& row);
    std::string delimiterHint() const;
    void watchForSeveralSeries();
    void chooseDateColumn();
    void readDate(TableRow& row);
    bool isMissing(std::string_view text) const;

    // A column watched, without --by, for a change of text between rows.
    struct TextColumn {
        std::size_t index;
        bool byName;        // --by can name it (a plain word), or takes its number
        std::string label;  // its name, quoted for a message
        std::string last;   // its latest value; empty until one is seen
    };

    CsvReader reader_;
    TableLayout layout_;
    CsvRecord record_;
    bool pending_ = false;  // record_ holds the first data row (plain numbers)
    std::string_view header_;
    std::string headerDelimiters_;  // which of ; tab | , the header holds
    std::size_t fieldCount_ = 0;
    std::vector<std::size_t> valueIndices_;
    std::vector<std::size_t> valueNumbers_;
    std::vector<std::size_t> symbolIndices_;  // --by's columns
    std::string symbolKey_;                    // several --by columns' values, joined
    std::vector<std::string_view> valueNames_;
    std::vector<std::string> valueLabels_;  // the names quoted for messages, which outlive the header
    std::deque<std::string> unquotedNames_;  // quoted names with "" in them, unquoted
    std::string valueText_;   // a quoted value, unquoted
    std::string symbolText_;  // a quoted symbol, unquoted
    Warning warn_;
    std::vector<TextColumn> textColumns_;
    std::vector<std::string> names_;  // the columns' names, kept past the header for the date column
    std::vector<bool> taken_;         // columns filtered or under --by
    enum class DateWatch { Undecided, Watching, Off } dateWatch_ = DateWatch::Undecided;
    std::size_t dateIndex_ = 0;
    std::optional<std::size_t> timeIndex_;
    std::string dateLabel_;
    std::string dateScratch_, timeScratch_, dateJoined_;
    bool markerIsNumber_ = false;
    bool warnedOfSeries_ = false;  // a --na text reads as a number (-999): look for markers first
};

}  // namespace twopole_cli
