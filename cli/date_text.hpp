// Dates and times as exports write them, read into numbers that sort as
// time runs: so that a file whose dates go back (listed newest first, or
// several series one after another) can be noticed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace twopole_cli {

// A moment read from text.  Day-first and month-first dates with slashes
// (03/04/2024) read both ways until a value tells them apart: `keys` holds
// the moment under each reading, `readings` which of them the text allows
// (bit 0 day first, bit 1 month first; both bits for every other form,
// whose two keys are the same).
struct DateValue {
    std::int64_t keys[2] = {0, 0};  // milliseconds from a fixed day, UTC where an offset is given
    unsigned readings = 0;
};

constexpr unsigned DayFirst = 1, MonthFirst = 2, BothReadings = 3;

// ISO dates and date-times (2024-02-01, 2024-02-01T09:30:00, 2024-02-01
// 09:30, with seconds, fractions, Z or an offset), 2024/02/01, dd.mm.yyyy,
// dd/mm/yyyy and mm/dd/yyyy (each with an optional time), and yyyymmdd.
// Spaces around it are allowed.  nullopt for anything else, and for a day
// that no calendar has (2024-02-30).
std::optional<DateValue> parseDate(std::string_view text);

// A time of day alone (09:30, 09:30:15.250, 10:00 AM), in milliseconds, for
// a column of times beside a column of dates.
std::optional<std::int64_t> parseTimeOfDay(std::string_view text);

}  // namespace twopole_cli
