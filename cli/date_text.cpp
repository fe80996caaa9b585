/*
 * Turns dates and times written as text into millisecond counts that compare in time order.
 * parseDate() tries the forms from the most to the least fixed: eight digits, year first, then day
 * and month before the year. What follows the day goes through afterDate() to timeOfDay(), and
 * moment() joins that to the day count from dayNumber(). Nothing is thrown or kept between calls:
 * text that does not fit gives nullopt.
 */
#include "date_text.hpp"

namespace twopole_cli {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Exactly `count` digits at `text[at]`.
std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t count) {
    // This check lets callers pass a position near or past the end of the text and get nullopt
    // instead of reading outside it.
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!isDigit(text[i])) return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool isDay(int year, int month, int day) {
    static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes Days. Years below 1000 are refused, so 01/02/0024 is
    // not a date.
    if (year < 1000 || month < 1 || month > 12 || day < 1) return false;
    return day <= Days[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
}

// Days from 1970-01-01 in the proleptic Gregorian calendar.
std::int64_t dayNumber(int year, int month, int day) {
    // Years are counted from March, which puts the leap day last. For 1970-01-01 the year becomes
    // 1969, era 4, year of era 369 and day of year 306; 4 * 146097 + 135080 - 719468 is 0.
    year -= month <= 2 ? 1 : 0;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool sameLetters(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    // Clearing bit 0x20 makes an ASCII small letter a capital, so `upper` must be given in
    // capitals: "pm" matches "PM".
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((text[i] & ~0x20) != upper[i]) return false;
    return true;
}

// HH:MM[:SS[.fff]] and an optional " AM"/" PM", then an optional Z or
// offset where `offsets` allows one; the milliseconds into the day, less the
// offset.
std::optional<std::int64_t> timeOfDay(std::string_view text, bool offsets) {
    std::size_t at = 0;
    // Two digits are tried first, then one, so that "9:30" is read as well as "09:30"; `at` is
    // left on the colon.
    auto hours = digitsAt(text, 0, 2);
    if (!hours) {
        hours = digitsAt(text, 0, 1);
        at = 1;
    } else {
        at = 2;
    }
    if (!hours || at >= text.size() || text[at] != ':') return std::nullopt;
    const auto minutes = digitsAt(text, at + 1, 2);
    if (!minutes || *minutes > 59) return std::nullopt;
    at += 3;
    std::int64_t millis = 0, seconds = 0;
    if (at < text.size() && text[at] == ':') {
        const auto s = digitsAt(text, at + 1, 2);
        // Second 60 is let through for leap seconds: 23:59:60 comes to 86400000, the same moment
        // as midnight of the next day.
        if (!s || *s > 60) return std::nullopt;
        seconds = *s;
        at += 3;
        if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
            std::size_t end = at + 1;
            // The first digit counts 100 ms, the next 10, then 1, and after that the scale is 0:
            // ".25" gives 250, and ".2509" gives 250 too.
            std::int64_t scale = 100;
            while (end < text.size() && isDigit(text[end])) {
                millis += (text[end] - '0') * scale;
                scale /= 10;
                ++end;
            }
            if (end == at + 1) return std::nullopt;
            at = end;
        }
    }
    std::string_view rest = text.substr(at);
    std::int64_t hour = *hours;
    if (const std::string_view word = trimmed(rest); sameLetters(word, "AM") || sameLetters(word, "PM")) {
        if (hour < 1 || hour > 12) return std::nullopt;
        // 12 AM becomes hour 0 and 12 PM hour 12, while 3 PM becomes 15.
        hour = hour % 12 + (sameLetters(word, "PM") ? 12 : 0);
        rest = {};
    }
    // Hour 24 is accepted, so 24:00 sorts level with 00:00 of the next day.
    if (hour > 24) return std::nullopt;
    std::int64_t offset = 0;
    if (!rest.empty()) {
        if (!offsets) return std::nullopt;
        if (rest == "Z" || rest == "z") {
            rest = {};
        } else if (rest.front() == '+' || rest.front() == '-') {
            const auto oh = digitsAt(rest, 1, 2);
            std::optional<int> om;
            // The offset may be written +01:00, +0100 or +01; any other length leaves `om` empty
            // and the text is refused.
            if (rest.size() == 6 && rest[3] == ':') om = digitsAt(rest, 4, 2);
            else if (rest.size() == 5) om = digitsAt(rest, 3, 2);
            else if (rest.size() == 3) om = 0;
            if (!oh || !om || *oh > 23 || *om > 59) return std::nullopt;
            offset = (*oh * 60 + *om) * 60000LL * (rest.front() == '-' ? -1 : 1);
        } else {
            return std::nullopt;
        }
    }
    // Taking the offset away gives UTC: 10:00+01:00 becomes 09:00, or 32400000 ms. The result can
    // be negative or exceed a day, which moment() carries into the neighbouring date.
    return ((hour * 60 + *minutes) * 60 + seconds) * 1000 + millis - offset;
}

// The date's time of day: nothing, or a 'T' or a space and a time.
std::optional<std::int64_t> afterDate(std::string_view rest, bool isoSeparator) {
    // A date without a time counts as midnight, so it sorts before or level with other times of
    // that day written without an offset.
    if (rest.empty()) return 0;
    if (rest.front() == ' ' || (isoSeparator && (rest.front() == 'T' || rest.front() == 't')))
        return timeOfDay(trimmed(rest.substr(1)), true);
    return std::nullopt;
}

std::int64_t moment(int year, int month, int day, std::int64_t time) {
    return dayNumber(year, month, day) * 86400000LL + time;
}

}  // namespace

std::optional<DateValue> parseDate(std::string_view text) {
    text = trimmed(text);
    // The shortest form, 1/2/2024, has eight characters; this bound also makes the look at text[4]
    // below valid.
    if (text.size() < 8 || !isDigit(text[0])) return std::nullopt;
    DateValue date;
    // yyyymmdd
    if (text.size() == 8) {
        const auto year = digitsAt(text, 0, 4), month = digitsAt(text, 4, 2), day = digitsAt(text, 6, 2);
        // The year range guards against reading any eight-digit number as a date. Text that fails
        // here goes on to the forms below, since 1/2/2024 is eight characters long too.
        if (year && month && day && *year >= 1900 && *year <= 2199 && isDay(*year, *month, *day)) {
            date.keys[0] = date.keys[1] = moment(*year, *month, *day, 0);
            date.readings = BothReadings;
            return date;
        }
    }
    // yyyy-mm-dd and yyyy/mm/dd
    if (const auto year = digitsAt(text, 0, 4); year && (text[4] == '-' || text[4] == '/') && text.size() >= 10 &&
                                                text[7] == text[4]) {
        const auto month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
        if (!month || !day || !isDay(*year, *month, *day)) return std::nullopt;
        const auto time = afterDate(text.substr(10), text[4] == '-');
        if (!time) return std::nullopt;
        date.keys[0] = date.keys[1] = moment(*year, *month, *day, *time);
        date.readings = BothReadings;
        return date;
    }
    // dd.mm.yyyy, dd/mm/yyyy and mm/dd/yyyy, with one or two digits for the
    // day and the month.
    std::size_t at = 0;
    int parts[2];
    char separator = 0;
    for (int& part : parts) {
        // Up to three digits are taken so that a third one is noticed and refused on the next
        // line.
        std::size_t end = at;
        while (end < text.size() && end - at < 3 && isDigit(text[end])) ++end;
        if (end == at || end - at > 2 || end >= text.size()) return std::nullopt;
        if (separator == 0) separator = text[end];
        if (text[end] != separator || (separator != '.' && separator != '/')) return std::nullopt;
        part = *digitsAt(text, at, end - at);
        at = end + 1;
    }
    const auto year = digitsAt(text, at, 4);
    // A fifth digit would mean that the four just read are not a whole year.
    if (!year || (at + 4 < text.size() && isDigit(text[at + 4]))) return std::nullopt;
    const auto time = afterDate(text.substr(at + 4), false);
    if (!time) return std::nullopt;
    // 03/04/2024 passes both this test and the next, giving 3 April in keys[0] and 4 March in
    // keys[1]; 13/01/2024 passes only this one.
    if (isDay(*year, parts[1], parts[0])) {
        date.keys[0] = moment(*year, parts[1], parts[0], *time);
        date.readings |= DayFirst;
    }
    if (separator == '/' && isDay(*year, parts[0], parts[1])) {
        date.keys[1] = moment(*year, parts[0], parts[1], *time);
        date.readings |= MonthFirst;
    }
    // Dotted dates are read day first only. Setting both bits with equal keys keeps them from
    // narrowing the readings of a column.
    if (separator == '.' && date.readings != 0) {
        date.keys[1] = date.keys[0];
        date.readings = BothReadings;
    }
    if (date.readings == 0) return std::nullopt;
    return date;
}

// An offset or Z is refused here: "09:30Z" gives nullopt, "09:30" gives 34200000.
std::optional<std::int64_t> parseTimeOfDay(std::string_view text) { return timeOfDay(trimmed(text), false); }

}  // namespace twopole_cli
