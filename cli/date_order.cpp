/*
 * Compares each row's date with the last one kept for the same symbol and warns at most once when
 * the rows run against the order they are filtered in. Dates such as 03/04/2024 have two readings,
 * so see() narrows the column's possible readings row by row and reports a row only when all the
 * remaining ones agree. After a warning, a series warning from the table, or a column with no
 * reading left, later calls return at once.
 */
#include "date_order.hpp"

#include "quoted_text.hpp"

namespace twopole_cli {

DateOrder::DateOrder(InputTable& table, bool bySymbol, bool reverse, InputTable::Warning warn)
    : table_(table), bySymbol_(bySymbol), reverse_(reverse), warn_(std::move(warn)) {}

void DateOrder::see(const TableRow& row, std::uint32_t symbol) {
    if (done_ || !row.date) return;
    if (table_.warnedOfSeries()) {  // the rows' symbols have said it already
        done_ = true;
        return;
    }
    // 13/01/2024 leaves bit 1 (day first) and 01/13/2024 leaves bit 2 (month first); 1 & 2 is 0,
    // so the column fits neither order.
    readings_ &= row.date->readings;
    if (readings_ == 0) {  // 13/01 and 01/13 in one column: not dates after all
        done_ = true;
        return;
    }
    if (symbol >= last_.size()) last_.resize(symbol + 1);
    Last& last = last_[symbol];
    if (last.line != 0) {
        // Out of order only if every reading the column still allows says so.
        bool back = true, same = true;
        // From 03/04/2024 to 02/05/2024 goes forward day first but back month first, so `back`
        // ends false while both readings are open.
        for (unsigned reading = 0; reading < 2; ++reading) {
            if ((readings_ & (1u << reading)) == 0) continue;
            const std::int64_t before = last.date.keys[reading], now = row.date->keys[reading];
            back = back && (reverse_ ? now > before : now < before);
            same = same && now == before;
        }
        if (back || (same && !bySymbol_)) {
            done_ = true;
            table_.markWarnedOfSeries();
            const std::string where = table_.source() + ":" + std::to_string(row.line) + ": ";
            const std::string what =
                same ? "repeats " + quotedText(row.dateText) + " (line " + std::to_string(last.line) + ")"
                     : std::string(reverse_ ? "goes forward in time" : "goes back in time") + " from " +
                           quotedText(last.text) + " (line " + std::to_string(last.line) + ") to " +
                           quotedText(row.dateText);
            const std::string column = "column" + std::string(table_.dateLabel().find(" and ") == std::string::npos ? " " : "s ");
            std::string advice;
            if (reverse_)
                advice = ", but --reverse filters the rows from the last to the first, for a file listed newest "
                         "first; leave --reverse out for a file listed oldest first";
            else if (bySymbol_)
                advice = " within " + table_.symbolLabel() +
                         ", and each series is filtered in file order, oldest first; for a file listed newest first, "
                         "give --reverse";
            else
                advice = ", and every row is filtered in file order as one series, oldest first; for a file of many "
                         "series give --by NAME (the column of symbols), and for a file listed newest first, "
                         "--reverse";
            warn_(where + column + table_.dateLabel() + " " + what + advice);
            return;
        }
    }
    // The text is copied because the row's own text may not outlast the next read.
    last.date = *row.date;
    last.text.assign(row.dateText);
    last.line = row.line;
}

}  // namespace twopole_cli
