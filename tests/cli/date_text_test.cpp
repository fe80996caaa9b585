// The one reader of dates and times that the tool's order check uses: every
// form exports write, the days no calendar has refused, and day-first and
// month-first slashes kept apart only where a value tells them apart.
#include "date_text.hpp"
#include "text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using twopole_cli::BothReadings;
using twopole_cli::DayFirst;
using twopole_cli::MonthFirst;
using twopole_cli::parseDate;
using twopole_cli::parseTimeOfDay;

// Moments are whole milliseconds counted from 1970-01-01, so 09:30:00.250 adds 9 * Hour + 30 *
// 60000 + 250 to its day.
constexpr std::int64_t Day = 86400000;
constexpr std::int64_t Hour = 3600000;
// 2024-02-01, in days from 1970-01-01.
constexpr std::int64_t February1 = 19754;

// A UTC offset is taken out of the moment: 10:30 at +01:00 and 04:30 at -0500 both come to 09:30,
// the same key as the text with Z and the text with no zone.
TEST(DateText, ReadsEachFormAsTheSameMoment) {
    const struct {
        const char* text;
        std::int64_t moment;  // under every reading the text allows
        // A bit mask: bit n set means that keys[n] holds a moment the text allows.
        unsigned readings;
    } cases[] = {
        {"2024-02-01", February1 * Day, BothReadings},
        {" 2024-02-01 ", February1 * Day, BothReadings},
        {"2024/02/01", February1 * Day, BothReadings},
        {"20240201", February1 * Day, BothReadings},
        {"01.02.2024", February1 * Day, BothReadings},
        {"1.2.2024", February1 * Day, BothReadings},
        {"2024-02-01T09:30:00", February1 * Day + 9 * Hour + 30 * 60000, BothReadings},
        {"2024-02-01 09:30", February1 * Day + 9 * Hour + 30 * 60000, BothReadings},
        {"2024-02-01T09:30:00.250", February1 * Day + 9 * Hour + 30 * 60000 + 250, BothReadings},
        {"2024-02-01T09:30:00Z", February1 * Day + 9 * Hour + 30 * 60000, BothReadings},
        {"2024-02-01T10:30:00+01:00", February1 * Day + 9 * Hour + 30 * 60000, BothReadings},
        {"2024-02-01T04:30-0500", February1 * Day + 9 * Hour + 30 * 60000, BothReadings},
        {"01.02.2024 09:30", February1 * Day + 9 * Hour + 30 * 60000, BothReadings},
        {"02/13/2024 09:30 PM", (February1 + 12) * Day + 21 * Hour + 30 * 60000, MonthFirst},
        {"13/02/2024", (February1 + 12) * Day, DayFirst},
        {"02/13/2024", (February1 + 12) * Day, MonthFirst},
        {"2024-02-29", (February1 + 28) * Day, BothReadings},
        {"1970-01-01", 0, BothReadings},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto date = parseDate(c.text);
        // Stops the test at the first text that is not read, because the lines below dereference
        // the optional.
        ASSERT_TRUE(date.has_value());
        EXPECT_EQ(date->readings, c.readings);
        // Where only one reading is allowed, as for 13/02/2024, the other key is not compared, so
        // its value is left open.
        for (unsigned reading = 0; reading < 2; ++reading)
            if (c.readings & (1u << reading)) EXPECT_EQ(date->keys[reading], c.moment);
    }
}

TEST(DateText, SlashesReadBothWaysUntilAValueTells) {
    const auto date = parseDate("03/04/2024");
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(date->readings, BothReadings);
    // February 2024 has 29 days and March 31, so 1 April is 60 days after 1 February and 3 April
    // is 62.
    EXPECT_EQ(date->keys[0], (February1 + 62) * Day);  // 3 April
    // 1 March is 29 days after 1 February, so 4 March is 32.
    EXPECT_EQ(date->keys[1], (February1 + 32) * Day);  // 4 March
}

TEST(DateText, RefusesWhatIsNoDate) {
    // Some of these are near misses of accepted forms: seven and nine digits around the eight of
    // 20240201, 29 February in a year without one, and a one-digit month after a leading year.
    // 18991231 is refused although it is a real calendar day.
    for (const char* text : {"", "2024", "12.5", "1234567", "123456789", "2024-02-30", "2023-02-29", "2024-13-01",
                             "2024-1-01", "13/13/2024", "32.01.2024", "2024-02-01T25:00", "2024-02-01T09:60",
                             "2024-02-01x", "2024-02-01 09:30 CET", "0700.HK", "20241301", "18991231", "01-02-2024",
                             "01.02.24", "Jan 02, 2024", "-2024-02-01"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseDate(text).has_value());
    }
}

TEST(DateText, ReadsATimeOfDayAlone) {
    // The result counts milliseconds from midnight; an empty optional compares unequal to any
    // number, so a refused text fails here without being dereferenced.
    EXPECT_EQ(parseTimeOfDay("09:30"), 9 * Hour + 30 * 60000);
    EXPECT_EQ(parseTimeOfDay("9:30:15.5"), 9 * Hour + 30 * 60000 + 15500);
    // With AM or PM, 12 counts as hour 0 of its half: 12 AM gives 0 and 12 pm gives 12 hours.
    EXPECT_EQ(parseTimeOfDay("12:00 AM"), 0);
    EXPECT_EQ(parseTimeOfDay("12:00 pm"), 12 * Hour);
    // A time needs its colon and two-digit minutes, and a zone or a date is refused here although
    // parseDate reads both.
    for (const char* text : {"", "0930", "09:3", "13:00 PM", "x", "09:30Z", "2024-02-01"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseTimeOfDay(text).has_value());
    }
}

TEST(ColumnNames, MatchInAnyLetterCaseBeyondAscii) {
    using twopole_cli::sameName;
    EXPECT_TRUE(sameName("ERÖFFNUNG", "Eröffnung"));
    // Spaces around either name do not count.
    EXPECT_TRUE(sameName(" CLÔTURE", "clôture "));
    EXPECT_TRUE(sameName("ZAMKNIĘCIE", "zamknięcie"));
    EXPECT_TRUE(sameName("ЗАКРЫТИЕ", "закрытие"));
    EXPECT_TRUE(sameName("ΚΛΕΙΣΙΜΟ", "κλεισιμο"));
    EXPECT_TRUE(sameName("終値", "終値"));
    // Only case is folded; a letter with an accent stays different from the plain one.
    EXPECT_FALSE(sameName("Eröffnung", "Eroffnung"));
    EXPECT_FALSE(sameName("close", "closé"));
    EXPECT_FALSE(sameName("\xc3", "\xc3\xa9"));  // a lone lead byte is no letter
    // The result has one flag per name in input order, and both names of a matching pair are
    // flagged, not just the later one.
    const auto shared = twopole_cli::sharedNames({"Schluß", "SCHLUß", "Öffnung", "close"});
    EXPECT_EQ(shared, (std::vector<bool>{true, true, false, false}));
}

}  // namespace
