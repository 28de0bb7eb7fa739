/*
 * Checks the rules that decide in which minutes a scheduled event is due. BuildPattern turns typed
 * start fields and a frequency name into a CEventTime with a code, bit masks and flags, and IsDue
 * then compares those with a moment given both as fields and as raw seconds. The first tests look
 * at the built pattern, the next ones ask about single moments or walk through whole years. Most
 * share a fixture that runs in UTC on a virtual clock. The last two stand apart, one in a zone
 * with clock changes and one with field values at the ends of their range.
 */
#include "scheduler/engine/recurrence.h"

#include "platform/core/fake/virtual_time.h"
#include "scheduler/engine/date_helpers.h"
#include "scheduler/engine/frequency.h"
#include "tests/scheduler/engine/local_time_zone.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace tarv::test {

namespace {

// UTC has no clock changes, so a local day here is exactly 86400 seconds. The day-by-day walk in
// dueDates depends on that.
class Recurrence : public ::testing::Test {
  protected:
    CEvent event(const StartFields& start, std::optional<std::string_view> frequency) {
        CEvent made;
        made.m_strCommand = "true";
        BuildPattern(made.m_time, start, frequency);
        return made;
    }

    // Due at that local moment.
    bool dueAt(const CEvent& ev, int year, int month, int day, int hour24, int minute, int second = 5) {
        // The default of 5 seconds past the minute matters: BuildPattern leaves m_nSecond at 0, so
        // an event found due here shows that the match goes by the minute and not by the second.
        const std::time_t moment = test::localMoment(year, month, day, hour24, minute, second);
        // The clock, the broken-down time and the raw moment all carry the same instant. If they
        // differed, the answer would depend on which of them the check happens to read.
        m_loop.clock().setNow(moment);
        CEventTime now;
        now.SetFromTime(moment);
        return IsDue(ev, now, moment);
    }

    // The dates from the first to the last day (inclusive) on which the event is due at that time.
    std::vector<std::string> dueDates(const CEvent& ev, int firstYear, int lastYear, int hour24, int minute) {
        std::vector<std::string> dates;
        // Starts on 1 January of firstYear at the asked time and adds one day until the local year
        // passes lastYear, so 1995 to 1995 asks 365 times. In a zone with clock changes the fixed
        // step would drift by an hour and miss the minute.
        for (std::time_t day = test::localMoment(firstYear, 1, 1, hour24, minute, 5);
             localTime(day).tm_year + 1900 <= lastYear; day += 86400) {
            const std::tm fields = localTime(day);
            if (dueAt(ev, fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, hour24, minute)) {
                // Three ints of at most 11 characters, two dashes and the terminator need 36 bytes
                // at worst, so 48 cannot cut the text.
                char text[48];
                std::snprintf(text, sizeof text, "%04d-%02d-%02d", fields.tm_year + 1900, fields.tm_mon + 1,
                              fields.tm_mday);
                dates.emplace_back(text);
            }
        }
        return dates;
    }

    // Declared before the loop, so the zone is in force when the loop is constructed and outlives
    // it.
    test::ScopedTimeZone m_zone{"UTC"};
    fake::VirtualEventLoop m_loop;
};

// Weekday bits count from Sunday as bit 0, so Monday is 0x02. Month and day bits are one less than
// the number: July is bit 6 and the 10th is bit 9.
TEST_F(Recurrence, PatternPerFrequency) {
    // Monday 10 July 1995, 9:05 AM.
    const StartFields start{1995, 7, 10, 9, 5, Meridiem::AM};
    struct Case {
        const char* frequency;
        int code;
        std::uint32_t weekdays, months, days;
        int hourly, yearly;
    };
    // Weekdays is 62 = 2+4+8+16+32, Monday to Friday, and Weekends is 65 = 1+64, Sunday and
    // Saturday. The odd spellings show that the case of a name does not matter, and "Sometimes"
    // shows that an unknown name gives the same pattern as Once.
    const Case cases[] = {
        {"Once", -1, 0x02, 1u << 6, 1u << 9, 0, 0},
        {"bi-weekly", 0, 0x02, 0, 0, 0, 0},
        {"Daily", 1, 0, 0, 0xFFFFFFFF, 0, 0},
        {"Hourly", 2, 0, 0, 0, 1, 0},
        {"MONTHLY", 3, 0, 0, 1u << 9, 0, 0},
        {"Weekdays", 4, 62, 0, 0, 0, 0},
        {"Weekends", 5, 65, 0, 0, 0, 0},
        {"Weekly", 6, 0x02, 0, 0, 0, 0},
        {"Yearly", 7, 0, 1u << 6, 1u << 9, 0, 1},
        {"Sometimes", -1, 0x02, 1u << 6, 1u << 9, 0, 0},
    };
    for (const Case& c : cases) {
        CEventTime time;
        // Stale values put in beforehand: the second and the hourly flag must come back as 0 for
        // the frequencies that do not use them, which shows that BuildPattern clears an old
        // pattern instead of adding to it.
        time.m_nSecond = 7;
        time.m_bHourly = 1;
        BuildPattern(time, start, c.frequency);
        EXPECT_EQ(time.m_nFrequency, c.code) << c.frequency;
        EXPECT_EQ(time.m_dwWeekdays, c.weekdays) << c.frequency;
        EXPECT_EQ(time.m_dwMonths, c.months) << c.frequency;
        EXPECT_EQ(time.m_dwDays, c.days) << c.frequency;
        EXPECT_EQ(time.m_bHourly, c.hourly) << c.frequency;
        EXPECT_EQ(time.m_bYearly, c.yearly) << c.frequency;
        EXPECT_EQ(time.m_nYear, 1995);
        EXPECT_EQ(time.m_nMonth, 7);
        EXPECT_EQ(time.m_nDay, 10);
        EXPECT_EQ(time.m_nHour, 9);
        EXPECT_EQ(time.m_nMinute, 5);
        EXPECT_EQ(time.m_nPM, 0);
        EXPECT_EQ(time.m_nSecond, 0) << "reset first";
    }
    // No frequency at all gets the same code as Once, -1. The start is noon, so this also covers
    // the PM flag, which stays 0 in the table above.
    CEventTime none;
    BuildPattern(none, {1995, 7, 10, 12, 0, Meridiem::PM}, std::nullopt);
    EXPECT_EQ(none.m_nFrequency, -1);
    EXPECT_EQ(none.m_nPM, 1);
}

TEST_F(Recurrence, NonexistentDateKeepsTypedFieldsWithRolledWeekday) {
    CEventTime time;
    // February 1995 has 28 days, so the 31st runs 3 days over into 3 March. The weekday bit
    // follows the real date, Friday being bit 5 or 0x20, while the month and day bits follow what
    // was typed. No date can satisfy all three, which is why such a Once event has no due dates in
    // the table of years below.
    BuildPattern(time, {1995, 2, 31, 9, 0, Meridiem::AM}, "Once");
    EXPECT_EQ(time.m_nMonth, 2);
    EXPECT_EQ(time.m_nDay, 31);
    EXPECT_EQ(time.m_dwMonths, MaskBit(1));
    EXPECT_EQ(time.m_dwDays, MaskBit(30));
    EXPECT_EQ(time.m_dwWeekdays, 0x20u) << "Friday 3 March 1995";
}

TEST_F(Recurrence, HourlyMatchesEveryHourOfBothHalvesFromTheStart) {
    // An hourly event has no weekday, month or day bits, so what decides is the minute and whether
    // the start has been reached.
    const CEvent hourly = event({1995, 7, 10, 8, 30, Meridiem::AM}, "Hourly");
    for (int hour : {8, 9, 10, 12, 20, 23})
        EXPECT_TRUE(dueAt(hourly, 1995, 7, 10, hour, 30)) << hour;
    // 3:30 is earlier in the day than the 8:30 start, yet it is due because the date is later. The
    // start is a moment, not a daily lower limit on the hour.
    EXPECT_TRUE(dueAt(hourly, 1995, 7, 11, 3, 30));
    EXPECT_FALSE(dueAt(hourly, 1995, 7, 10, 7, 30)) << "before the start";
    EXPECT_FALSE(dueAt(hourly, 1995, 7, 10, 9, 31));
    // The reverse case: 9:30 is past 8:30 by the clock, but 5 July comes before 10 July.
    EXPECT_FALSE(dueAt(hourly, 1995, 7, 5, 9, 30)) << "start not reached";
}

TEST_F(Recurrence, HalvesOfTheDay) {
    // 11 PM is stored as hour 11 with the PM flag, so a match on the hour alone would also fire at
    // 11:00 in the morning.
    const CEvent lateDaily = event({1995, 7, 10, 11, 0, Meridiem::PM}, "Daily");
    EXPECT_TRUE(dueAt(lateDaily, 1995, 7, 12, 23, 0));
    EXPECT_FALSE(dueAt(lateDaily, 1995, 7, 12, 11, 0));

    // Twelve is the odd hour of the twelve-hour clock: 12:15 AM is 0:15 and 12:15 PM is 12:15.
    // Adding 12 for PM without treating twelve apart would give 24:15.
    const CEvent afterMidnight = event({1995, 7, 10, 12, 15, Meridiem::AM}, "Daily");
    EXPECT_TRUE(dueAt(afterMidnight, 1995, 7, 11, 0, 15));
    EXPECT_FALSE(dueAt(afterMidnight, 1995, 7, 11, 12, 15));
    const CEvent midday = event({1995, 7, 10, 12, 15, Meridiem::PM}, "Daily");
    EXPECT_TRUE(dueAt(midday, 1995, 7, 11, 12, 15));
    EXPECT_FALSE(dueAt(midday, 1995, 7, 11, 0, 15));
}

TEST_F(Recurrence, DueDatesOverYears) {
    struct Case {
        const char* name;
        StartFields start;
        const char* frequency;
        int firstYear, lastYear;
        // Compared as a whole list in date order, so a missing date fails the case just as an
        // extra one does.
        std::vector<std::string> expected;
    };
    // Bi-Weekly counts from its start: 3 July plus 14 is the 17th, plus 14 the 31st, then 14
    // August. Once keeps weekday, month and day bits but none for the year, so 10 July 1995
    // matches again in 2000 and 2006, when that date is a Monday. Dates that a month lacks are
    // passed over, not moved: 29 February waits for the next leap year.
    const Case cases[] = {
        {"Monthly on the 31st",
         {1995, 1, 31, 9, 0, Meridiem::AM},
         "Monthly",
         1995,
         1995,
         {"1995-01-31", "1995-03-31", "1995-05-31", "1995-07-31", "1995-08-31", "1995-10-31", "1995-12-31"}},
        {"Bi-Weekly from Monday 3 July",
         {1995, 7, 3, 9, 0, Meridiem::AM},
         "Bi-Weekly",
         1995,
         1995,
         {"1995-07-03", "1995-07-17", "1995-07-31", "1995-08-14", "1995-08-28", "1995-09-11", "1995-09-25",
          "1995-10-09", "1995-10-23", "1995-11-06", "1995-11-20", "1995-12-04", "1995-12-18"}},
        {"Yearly on 29 February",
         {1996, 2, 29, 9, 0, Meridiem::AM},
         "Yearly",
         1995,
         2005,
         {"1996-02-29", "2000-02-29", "2004-02-29"}},
        {"Once on Monday 10 July, again when 10 July is a Monday",
         {1995, 7, 10, 9, 0, Meridiem::AM},
         "Once",
         1994,
         2007,
         {"1995-07-10", "2000-07-10", "2006-07-10"}},
        {"Once in a later year", {1997, 3, 14, 9, 0, Meridiem::AM}, "Once", 1995, 1997, {"1997-03-14"}},
        {"Yearly in a later year",
         {1997, 3, 14, 9, 0, Meridiem::AM},
         "Yearly",
         1995,
         1998,
         {"1997-03-14", "1998-03-14"}},
        {"Once on 31 February", {1995, 2, 31, 9, 0, Meridiem::AM}, "Once", 1995, 1996, {}},
        {"Yearly on 31 February", {1995, 2, 31, 9, 0, Meridiem::AM}, "Yearly", 1995, 1996, {}},
    };
    for (const Case& c : cases) {
        const CEvent ev = event(c.start, c.frequency);
        // The walk needs a 24-hour value while the start is typed with a meridiem. The cases all
        // start at 9 AM, which gives {9, 0} and then 9.
        const TwelveHour twelve{c.start.hour, c.start.meridiem == Meridiem::PM ? 1 : 0};
        EXPECT_EQ(dueDates(ev, c.firstYear, c.lastYear, To24Hour(twelve.hour, twelve.pm), c.start.minute),
                  c.expected)
            << c.name;
    }
}

TEST_F(Recurrence, MonthlyOnThe31stSkipsShortMonthsAndFebruary) {
    // The start itself does not exist, but Monthly sets just the day bit, bit 30 for the 31st, so
    // the typed day still governs the later months.
    const CEvent monthly = event({1995, 2, 31, 9, 0, Meridiem::AM}, "Monthly");
    // Position 8 follows "YYYY-MM-", so "1995-03-31" leaves "31".
    for (const std::string& date : dueDates(monthly, 1995, 1996, 9, 0))
        EXPECT_EQ(date.substr(8), "31") << date;
}

TEST_F(Recurrence, NonexistentStartComesDueFromTheDayItRollsOverTo) {
    // 1 and 2 March 1995 were a Wednesday and a Thursday, days that all three frequencies accept.
    // What holds the event back there is the start, which counts as 3 March.
    for (const char* frequency : {"Daily", "Hourly", "Weekdays"}) {
        const CEvent ev = event({1995, 2, 31, 9, 0, Meridiem::AM}, frequency);
        EXPECT_FALSE(dueAt(ev, 1995, 3, 1, 9, 0)) << frequency;
        EXPECT_FALSE(dueAt(ev, 1995, 3, 2, 9, 0)) << frequency;
        EXPECT_TRUE(dueAt(ev, 1995, 3, 3, 9, 0)) << frequency;
    }
}

TEST_F(Recurrence, WeekdaysAndWeekends) {
    // Both events start on Monday 3 July. The weekend event must take its days from the frequency
    // and not from the weekday of its start.
    const CEvent weekdays = event({1995, 7, 3, 9, 0, Meridiem::AM}, "Weekdays");
    const CEvent weekends = event({1995, 7, 3, 9, 0, Meridiem::AM}, "Weekends");
    // 15 July 1995 was a Saturday, 16 a Sunday, 19 a Wednesday.
    EXPECT_FALSE(dueAt(weekdays, 1995, 7, 15, 9, 0));
    EXPECT_TRUE(dueAt(weekdays, 1995, 7, 19, 9, 0));
    EXPECT_FALSE(dueAt(weekends, 1995, 7, 19, 9, 0));
    EXPECT_TRUE(dueAt(weekends, 1995, 7, 15, 9, 0));
    EXPECT_TRUE(dueAt(weekends, 1995, 7, 16, 9, 0));
}

TEST_F(Recurrence, DisabledIsNeverDue) {
    // Goes through the table itself, so a frequency added there is covered too. Its start day has
    // to suit the new row's pattern, as Weekends needs a Saturday.
    for (const auto& row : kFrequencyTable) {
        // A Saturday for Weekends, a Monday for the rest.
        const int day = row.code == FREQ_WEEKENDS ? 15 : 10;
        CEvent ev = event({1995, 7, day, 9, 0, Meridiem::AM}, row.name);
        // Due first, then not due with just the flag changed, so the second answer can come from
        // nothing but the flag.
        EXPECT_TRUE(dueAt(ev, 1995, 7, day, 9, 0)) << row.name;
        ev.m_bDisabled = 1;
        EXPECT_FALSE(dueAt(ev, 1995, 7, day, 9, 0)) << row.name;
    }
}

TEST_F(Recurrence, StartReachedComparesToTheMinute) {
    const CEvent ev = event({1995, 7, 10, 9, 0, Meridiem::AM}, "Once");
    CEventTime now;
    // One second before the start is still minute 8:59 and does not count, while 9:00:00 does.
    now.SetFromTime(test::localMoment(1995, 7, 10, 8, 59, 59));
    EXPECT_FALSE(IsStartReached(ev.m_time, now));
    now.SetFromTime(test::localMoment(1995, 7, 10, 9, 0, 0));
    EXPECT_TRUE(IsStartReached(ev.m_time, now));
    // Hour 11 PM is greater than 9 AM, but the day is smaller. The larger units must decide before
    // the half and the hour are looked at.
    now.SetFromTime(test::localMoment(1995, 7, 9, 23, 0, 0));
    EXPECT_FALSE(IsStartReached(ev.m_time, now)) << "PM of the day before";
    // The same for the year: month 12 and day 31 are both greater than 7 and 10, yet 1994 comes
    // first. The 1996 check below is its mirror, with a smaller month and day in a later year.
    now.SetFromTime(test::localMoment(1994, 12, 31, 23, 59, 0));
    EXPECT_FALSE(IsStartReached(ev.m_time, now));
    now.SetFromTime(test::localMoment(1996, 1, 1, 0, 0, 0));
    EXPECT_TRUE(IsStartReached(ev.m_time, now));
}

TEST(RecurrenceDaylightSaving, BiWeeklyCountsCalendarDaysAcrossAClockChange) {
    // Clocks went forward on Sunday 7 April 1996 and back on Sunday 27 October 1996.
    test::ScopedTimeZone zone("EST5EDT,M4.1.0,M10.5.0");
    fake::VirtualEventLoop loop;
    // From 1 April to 15 April is 1,206,000 seconds here, which divided by 86400 and cut down
    // gives 13 days. Counting by date gives 14, the number the rule needs.
    const StartFields monday{1996, 4, 1, 9, 0, Meridiem::AM};
    // Typed in the hour the clocks skipped: 2:30 on 7 April converts to 3:30.
    const StartFields skipped{1996, 4, 7, 2, 30, Meridiem::AM};
    struct Case {
        // Days from Monday 1 April: 14 October is 196 or 14 times 14, 21 October is 203 and falls
        // in an off week, 28 October is 210 and lies beyond the autumn change. From 7 April, 21
        // April is 14 days and 28 April is 21.
        const StartFields& start;
        int month, day;
        bool due;
    };
    // 15 April is 14 days less an hour after the first start in absolute seconds.
    const Case cases[] = {{monday, 4, 1, true},   {monday, 4, 8, false},   {monday, 4, 15, true},
                          {monday, 4, 29, true},  {monday, 10, 14, true},  {monday, 10, 21, false},
                          {monday, 10, 28, true}, {monday, 11, 11, true},  {skipped, 4, 14, false},
                          {skipped, 4, 21, true}, {skipped, 4, 28, false}, {skipped, 5, 5, true}};
    for (const Case& c : cases) {
        CEvent ev;
        BuildPattern(ev.m_time, c.start, "Bi-Weekly");
        const int hour24 = To24Hour(c.start.hour, c.start.meridiem == Meridiem::PM ? 1 : 0);
        const std::time_t moment = test::localMoment(1996, c.month, c.day, hour24, c.start.minute, 3);
        loop.clock().setNow(moment);
        CEventTime now;
        now.SetFromTime(moment);
        EXPECT_EQ(IsDue(ev, now, moment), c.due)
            << c.start.day << " April start, " << c.month << "/" << c.day;
        // MatchesNow gets the same expectation because none of these moments lies before its start
        // and the event is enabled, so the pattern alone decides.
        EXPECT_EQ(MatchesNow(now, ev.m_time, moment), c.due)
            << c.start.day << " April start, " << c.month << "/" << c.day;
    }
}

} // namespace

namespace {

// Fields a damaged file could hold: the due check must give an answer, not undefined behaviour
// (the sanitizer build aborts on signed overflow).
TEST(RecurrenceExtremeFields, TheDueCheckCannotOverflowWhateverItIsGiven) {
    // The ends of the range and their neighbours, where adding or subtracting one could overflow,
    // together with values at or just past the limits of a month, an hour or a day.
    const std::int32_t values[] = {INT32_MIN, INT32_MIN + 1, -1,       0, 1, 12, 13, 31,
                                   2037,      INT32_MAX - 1, INT32_MAX};
    const std::time_t moment = 805'334'400; // 10 July 1995
    CEventTime now;
    now.SetFromTime(moment);
    for (std::int32_t value : values) {
        // One field at a time takes the value while the others keep a plausible date, so an early
        // mismatch in one field does not hide the arithmetic on another. That makes 11 values
        // times 7 fields, 77 events.
        for (int field = 0; field < 7; ++field) {
            CEvent ev;
            ev.m_time.m_nYear = 1995;
            ev.m_time.m_nMonth = 7;
            ev.m_time.m_nDay = 10;
            ev.m_time.m_nHour = 9;
            ev.m_time.m_nFrequency = FREQ_BIWEEKLY;
            // The order matters: index 4 is the minute, and the line that restores the minute
            // below tests for that number.
            std::int32_t* fields[] = {&ev.m_time.m_nYear,  &ev.m_time.m_nMonth,  &ev.m_time.m_nDay,
                                      &ev.m_time.m_nHour,  &ev.m_time.m_nMinute, &ev.m_time.m_nPM,
                                      &ev.m_time.m_nSecond};
            *fields[field] = value;
            // The Bi-Weekly day count is reached only when the minute and the masks match.
            ev.m_time.m_nMinute = field == 4 ? value : now.m_nMinute;
            // An empty weekday mask does not restrict the event, so it cannot end the check early.
            // The results that follow are thrown away because the test is that the calls return at
            // all.
            ev.m_time.m_dwWeekdays = 0;
            (void)IsDue(ev, now, moment);
            (void)IsStartReached(ev.m_time, now);
            (void)MatchesNow(now, ev.m_time, moment);
            (void)ev.m_time.GetStartTime();
            (void)To24Hour(value, value);
            (void)weekdayOfDate(value, value, value);
            (void)DaysInMonth(value, value);
            (void)IsLeapYear(value);
        }
    }
    // INT32_MAX plus 12 would overflow, so the result stays at INT32_MAX. The two ordinary
    // conversions after it show that the limit leaves normal hours alone.
    EXPECT_EQ(To24Hour(INT32_MAX, 1), INT32_MAX) << "held at the end of the range";
    EXPECT_EQ(To24Hour(11, 1), 23);
    EXPECT_EQ(To24Hour(12, 0), 0);
}

} // namespace

} // namespace tarv::test
