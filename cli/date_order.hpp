// Watches the input's dates for rows that go back in time: a file listed
// newest first, or several series one after another without --by, is
// filtered in an order that is not time's, and says nothing of it itself.
#pragma once

#include "date_text.hpp"
#include "input_table.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace twopole_cli {

class DateOrder {
public:
    // `bySymbol`: each symbol's dates are watched on their own, and only a
    // step back counts (one day holds a row of each symbol).  Without it, a
    // date that repeats counts too.  `reverse`: the file is read newest
    // first, and a step forward is the one out of order.
    DateOrder(InputTable& table, bool bySymbol, bool reverse, InputTable::Warning warn);

    // The row just read, with its date, as symbol `symbol`; warns once.
    void see(const TableRow& row, std::uint32_t symbol);

private:
    struct Last {
        DateValue date;
        std::string text;
        std::size_t line = 0;
    };

    InputTable& table_;
    bool bySymbol_, reverse_;
    InputTable::Warning warn_;
    unsigned readings_ = BothReadings;  // the readings of d/m/y that every date so far allows
    std::vector<Last> last_;            // per symbol
    bool done_ = false;
};

}  // namespace twopole_cli
