#include "scheduler/dialogs/review_periods.h"

#include "scheduler/engine/frequency.h"
#include "scheduler/engine/recurrence.h"
#include "tests/scheduler/engine/local_time_zone.h"

#include <gtest/gtest.h>

namespace tarv::test {

namespace {

// Start and frequency reach the event together through BuildPattern; the two flags are set
// directly and default to 0, neither disabled nor with a warning.
std::unique_ptr<CEvent> makeEvent(const std::string& title, StartFields start, const char* frequency,
                                  int disabled = 0, int warning = 0) {
    auto event = std::make_unique<CEvent>();
    event->m_strTitle = title;
    BuildPattern(event->m_time, start, std::string_view(frequency));
    event->m_bDisabled = disabled;
    event->m_bWarning = warning;
    return event;
}

// The order gives the digits in PeriodCase::expected their meaning: "00101" is listed under
// ThisWeek and All but not under ThisMonth. Moving an entry here changes what the whole table
// says.
constexpr ReviewPeriod kPeriods[] = {ReviewPeriod::ThisHour, ReviewPeriod::Today, ReviewPeriod::ThisWeek,
                                     ReviewPeriod::ThisMonth, ReviewPeriod::All};

struct PeriodCase {
    const char* what;
    // A function and not a value: a value would be worked out while the table is set up, before
    // the test has chosen its time zone.
    std::time_t (*now)();
    StartFields start;
    const char* frequency;
    // Listed under This Hour, Today, This Week, This Month, All.
    const char* expected;
};

// July 1995: the 1st is a Saturday, so the weeks run 9-15 and 16-22.
std::time_t wednesday() {
    return test::localMoment(1995, 7, 12, 10, 30);
}
std::time_t sunday() {
    return test::localMoment(1995, 7, 16, 9, 0);
}
std::time_t saturday() {
    return test::localMoment(1995, 7, 15, 12, 0);
}
std::time_t monday3() {
    return test::localMoment(1995, 7, 3, 10, 0);
} // the week runs 2 to 8 July
std::time_t june() {
    return test::localMoment(1995, 6, 14, 10, 0);
}
std::time_t monthEnd() {
    return test::localMoment(1995, 7, 31, 8, 0);
} // Monday; the week ends 5 August

const PeriodCase kPeriodCases[] = {
    {"Once in this hour", wednesday, {1995, 7, 12, 10, 5, Meridiem::AM}, "Once", "11111"},
    {"Once later today", wednesday, {1995, 7, 12, 11, 0, Meridiem::AM}, "Once", "01111"},
    {"Once this hour of another day", wednesday, {1995, 7, 13, 10, 5, Meridiem::AM}, "Once", "00111"},
    {"Once tomorrow, same week", wednesday, {1995, 7, 13, 9, 0, Meridiem::AM}, "Once", "00111"},
    {"Once on the week's Sunday", wednesday, {1995, 7, 9, 9, 0, Meridiem::AM}, "Once", "00111"},
    {"Once on the week's Saturday", wednesday, {1995, 7, 15, 11, 59, Meridiem::PM}, "Once", "00111"},
    {"Once the next Sunday", wednesday, {1995, 7, 16, 12, 0, Meridiem::AM}, "Once", "00011"},
    {"Once next month", wednesday, {1995, 8, 1, 9, 0, Meridiem::AM}, "Once", "00001"},
    {"Once this day a year ago", wednesday, {1994, 7, 12, 10, 5, Meridiem::AM}, "Once", "00001"},
    {"Hourly long ago, weekday", wednesday, {1990, 1, 1, 9, 0, Meridiem::AM}, "Hourly", "11111"},
    {"Hourly long ago, Sunday", sunday, {1990, 1, 1, 9, 0, Meridiem::AM}, "Hourly", "11111"},
    {"Hourly next year", saturday, {1996, 3, 1, 9, 0, Meridiem::AM}, "Hourly", "00001"},
    {"Hourly from later today", wednesday, {1995, 7, 12, 1, 0, Meridiem::PM}, "Hourly", "01111"},
    {"Hourly from the next hour", wednesday, {1995, 7, 12, 11, 0, Meridiem::AM}, "Hourly", "01111"},
    {"Hourly from the last minute of the hour",
     wednesday,
     {1995, 7, 12, 10, 59, Meridiem::AM},
     "Hourly",
     "11111"},
    {"Daily", wednesday, {1990, 1, 1, 9, 0, Meridiem::AM}, "Daily", "01111"},
    {"Daily from next month", wednesday, {1995, 8, 1, 9, 0, Meridiem::AM}, "Daily", "00001"},
    {"Daily from tomorrow", wednesday, {1995, 7, 13, 9, 0, Meridiem::AM}, "Daily", "00111"},
    {"Daily from tomorrow's first minute", wednesday, {1995, 7, 13, 12, 0, Meridiem::AM}, "Daily", "00111"},
    {"Daily from today's last minute", wednesday, {1995, 7, 12, 11, 59, Meridiem::PM}, "Daily", "01111"},
    {"Weekdays on a Wednesday", wednesday, {1995, 7, 3, 9, 0, Meridiem::AM}, "Weekdays", "01111"},
    {"Weekdays on a Saturday", saturday, {1995, 7, 3, 9, 0, Meridiem::AM}, "Weekdays", "00111"},
    {"Weekdays on a Sunday", sunday, {1995, 7, 3, 9, 0, Meridiem::AM}, "Weekdays", "00111"},
    {"Weekends on a Wednesday", wednesday, {1995, 7, 1, 9, 0, Meridiem::AM}, "Weekends", "00111"},
    {"Weekends on a Saturday", saturday, {1995, 7, 1, 9, 0, Meridiem::AM}, "Weekends", "01111"},
    {"Weekends on a Sunday, in this hour", sunday, {1995, 7, 1, 9, 0, Meridiem::AM}, "Weekends", "11111"},
    {"Weekly", wednesday, {1995, 1, 2, 9, 0, Meridiem::AM}, "Weekly", "00111"},
    {"Weekly from the 20th, on the 3rd", monday3, {1995, 7, 20, 9, 0, Meridiem::AM}, "Weekly", "00011"},
    {"Weekly from the week's Saturday", monday3, {1995, 7, 8, 11, 59, Meridiem::PM}, "Weekly", "00111"},
    {"Weekly from the next Sunday", monday3, {1995, 7, 9, 12, 0, Meridiem::AM}, "Weekly", "00011"},
    {"Weekdays from next month", wednesday, {1995, 8, 1, 9, 0, Meridiem::AM}, "Weekdays", "00001"},
    {"Monthly from next month", wednesday, {1995, 8, 2, 9, 0, Meridiem::AM}, "Monthly", "00001"},
    {"Monthly on the 31st in July", monday3, {1995, 1, 31, 9, 0, Meridiem::AM}, "Monthly", "00011"},
    {"Monthly on the 31st in June", june, {1995, 1, 31, 9, 0, Meridiem::AM}, "Monthly", "00001"},
    {"Bi-Weekly", wednesday, {1995, 1, 2, 9, 0, Meridiem::AM}, "Bi-Weekly", "00011"},
    {"Monthly", wednesday, {1995, 1, 2, 9, 0, Meridiem::AM}, "Monthly", "00011"},
    {"Yearly this month", wednesday, {1995, 7, 20, 9, 0, Meridiem::AM}, "Yearly", "00011"},
    {"Yearly this month, from an earlier year",
     wednesday,
     {1990, 7, 20, 9, 0, Meridiem::AM},
     "Yearly",
     "00011"},
    {"Yearly this month, from a later year", wednesday, {1996, 7, 20, 9, 0, Meridiem::AM}, "Yearly", "00001"},
    {"Yearly another month", wednesday, {1995, 6, 20, 9, 0, Meridiem::AM}, "Yearly", "00001"},
    {"On a Sunday the week starts today", sunday, {1995, 7, 16, 8, 0, Meridiem::AM}, "Once", "01111"},
    {"On a Sunday the week ends on Saturday", sunday, {1995, 7, 22, 11, 0, Meridiem::PM}, "Once", "00111"},
    {"On a Sunday yesterday is last week", sunday, {1995, 7, 15, 9, 0, Meridiem::AM}, "Once", "00011"},
    {"A week across the month's end", monthEnd, {1995, 8, 5, 9, 0, Meridiem::AM}, "Once", "00101"},
    {"The Sunday before the month's end", monthEnd, {1995, 7, 30, 9, 0, Meridiem::AM}, "Once", "00111"},
};

TEST(ReviewPeriods, EachPeriodListsWhatFallsIntoIt) {
    test::ScopedTimeZone zone("UTC");
    for (const PeriodCase& c : kPeriodCases) {
        auto event = makeEvent(c.what, c.start, c.frequency);
        std::string listed;
        // The answers are gathered into one string before the comparison, so a failure shows the
        // result for the five periods side by side.
        for (ReviewPeriod period : kPeriods)
            listed += isListedForPeriod(*event, period, c.now()) ? '1' : '0';
        EXPECT_EQ(listed, c.expected) << c.what;
    }
}

TEST(ReviewPeriods, TheWeekHoldsAcrossASummerTimeChange) {
    // Summer time began on Sunday 2 April 1995: six times 24 hours back from Saturday 8 April
    // at 0:30 is Saturday 1 April at 23:30, yet the week is still 2 to 8 April.
    test::ScopedTimeZone zone("America/New_York");
    std::time_t now = test::localMoment(1995, 4, 8, 0, 30);
    // Later than now on the same Saturday: the week lasts to the end of its last day, not to the
    // present moment.
    auto today = makeEvent("Today", {1995, 4, 8, 11, 0, Meridiem::PM}, "Once");
    auto sunday = makeEvent("Sunday", {1995, 4, 2, 9, 0, Meridiem::AM}, "Once");
    // Fifteen minutes after the 23:30 that plain 24-hour steps would give, so a week start
    // reckoned that way would let this event in.
    auto lastSaturday = makeEvent("Last Saturday", {1995, 4, 1, 11, 45, Meridiem::PM}, "Once");
    EXPECT_TRUE(isListedForPeriod(*today, ReviewPeriod::ThisWeek, now));
    EXPECT_TRUE(isListedForPeriod(*sunday, ReviewPeriod::ThisWeek, now));
    EXPECT_FALSE(isListedForPeriod(*lastSaturday, ReviewPeriod::ThisWeek, now));
}

TEST(ReviewPeriods, DisabledEventsAreListedAndNothingMeansAnEmptyList) {
    test::ScopedTimeZone zone("UTC");
    std::vector<std::unique_ptr<CEvent>> events;
    for (ReviewPeriod period : kPeriods)
        EXPECT_TRUE(reviewList(events, period, wednesday()).empty());
    // 10:00 lies in the same hour as the 10:30 of wednesday(), so the event belongs to all five
    // periods and only the disabled flag could keep it out.
    events.push_back(makeEvent("Off", {1995, 7, 12, 10, 0, Meridiem::AM}, "Once", 1));
    for (ReviewPeriod period : kPeriods)
        EXPECT_EQ(reviewList(events, period, wednesday()).size(), 1u);
}

TEST(ReviewPeriods, TheListShowsTheLatestStartFirst) {
    test::ScopedTimeZone zone("UTC");
    std::vector<std::unique_ptr<CEvent>> events;
    // Noon and midnight are both written with hour 12. Midnight must sort below 1 AM and noon
    // above it, which comparing the bare hour numbers would get wrong.
    events.push_back(makeEvent("Noon", {1995, 7, 12, 12, 0, Meridiem::PM}, "Once"));
    events.push_back(makeEvent("Midnight", {1995, 7, 12, 12, 0, Meridiem::AM}, "Once"));
    events.push_back(makeEvent("Next year", {1996, 1, 1, 9, 0, Meridiem::AM}, "Once"));
    events.push_back(makeEvent("One AM", {1995, 7, 12, 1, 0, Meridiem::AM}, "Once"));
    events.push_back(makeEvent("Noon again", {1995, 7, 12, 12, 0, Meridiem::PM}, "Once"));
    // If seconds counted, this one would come before "Noon". Being equal, the two keep the order
    // in which they were added.
    events[4]->m_time.m_nSecond = 30; // seconds do not order
    std::vector<std::string> titles;
    for (const CEvent* event : reviewList(events, ReviewPeriod::All, wednesday()))
        titles.push_back(event->m_strTitle);
    EXPECT_EQ(titles, (std::vector<std::string>{"Next year", "Noon", "Noon again", "One AM", "Midnight"}));
}

TEST(ReviewPeriods, CompareAnswersMinusOneWhenTheFirstIsLater) {
    auto early = makeEvent("a", {1995, 7, 12, 9, 0, Meridiem::AM}, "Once");
    auto late = makeEvent("b", {1995, 7, 12, 9, 1, Meridiem::AM}, "Once");
    // Title and frequency differ from those of `early`, yet the answer is 0: only the start is
    // compared.
    auto same = makeEvent("c", {1995, 7, 12, 9, 0, Meridiem::AM}, "Daily");
    EXPECT_EQ(compareReviewItems(*late, *early), -1);
    EXPECT_EQ(compareReviewItems(*early, *late), 1);
    EXPECT_EQ(compareReviewItems(*early, *same), 0);
}

TEST(ReviewPeriods, ARowHasFiveTextsAtTheirOffsets) {
    test::ScopedTimeZone zone("UTC");
    struct FlagCase {
        int disabled, warning;
        const char* flags;
    };
    // With both flags set the letters come as "dw", disabled before warning.
    const FlagCase flagCases[] = {{0, 0, ""}, {1, 0, "d"}, {0, 1, "w"}, {1, 1, "dw"}};
    for (const FlagCase& c : flagCases) {
        auto event = makeEvent("Backup", {1995, 7, 10, 9, 5, Meridiem::PM}, "Weekly", c.disabled, c.warning);
        // The padding belongs to the texts: title and date begin with a space, the time ends with
        // one. Day, month, hour and minute take two digits, so 9:05 PM becomes "09:05 PM ".
        auto row = reviewRow(*event);
        EXPECT_EQ(row[0].offset, 0);
        EXPECT_EQ(row[0].text, " Backup");
        EXPECT_EQ(row[1].offset, 135);
        EXPECT_EQ(row[1].text, " 07/10/95");
        EXPECT_EQ(row[2].offset, 204);
        EXPECT_EQ(row[2].text, "09:05 PM ");
        EXPECT_EQ(row[3].offset, 295);
        EXPECT_EQ(row[3].text, "Weekly");
        EXPECT_EQ(row[4].offset, 365);
        EXPECT_EQ(row[4].text, c.flags);
    }
}

TEST(ReviewPeriods, EveryFrequencyPrintsItsName) {
    test::ScopedTimeZone zone("UTC");
    for (const FrequencyName& entry : kFrequencyTable) {
        // The temporary string lives until makeEvent has returned, so the pointer is still valid
        // while BuildPattern reads it.
        auto event = makeEvent("x", {2005, 1, 2, 12, 0, Meridiem::AM}, std::string(entry.name).c_str());
        auto row = reviewRow(*event);
        EXPECT_EQ(row[3].text, entry.name);
        EXPECT_EQ(row[1].text, " 01/02/05");
        EXPECT_EQ(row[2].text, "12:00 AM ");
    }
}

} // namespace

} // namespace tarv::test
