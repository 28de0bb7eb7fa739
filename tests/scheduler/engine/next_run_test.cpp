#include "scheduler/engine/next_run.h"

#include "platform/core/clock.h"
#include "scheduler/engine/checked_minutes.h"
#include "scheduler/engine/recurrence.h"
#include "tests/scheduler/engine/local_time_zone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tarv::test {

namespace {

struct EventCase {
    const char* what;
    StartFields start;
    const char* frequency;
    int disabled = 0;
    const char* command = "true";
};

void PrintTo(const EventCase& c, std::ostream* out) {
    *out << c.what;
}

CEvent makeEvent(const EventCase& c) {
    CEvent event;
    event.m_strTitle = c.what;
    event.m_strCommand = c.command;
    event.m_bDisabled = c.disabled;
    BuildPattern(event.m_time, c.start, std::string_view(c.frequency));
    return event;
}

std::string localText(std::optional<std::time_t> moment) {
    if (!moment)
        return "never";
    const std::tm fields = localTime(*moment);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d %s", fields.tm_year + 1900, fields.tm_mon + 1,
                  fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_zone);
    return text;
}

// Each frequency, and the hours a change of summer time skips or repeats in Berlin (02:00 to
// 03:00 on 31 March and 27 October 2024).
const EventCase kOracleEvents[] = {
    {"Once", {2024, 5, 20, 9, 15, Meridiem::AM}, "Once"},
    {"Once in the skipped hour", {2024, 3, 31, 2, 30, Meridiem::AM}, "Once"},
    {"Hourly", {2024, 2, 10, 1, 45, Meridiem::PM}, "Hourly"},
    {"Daily in the small hours", {2023, 6, 1, 2, 30, Meridiem::AM}, "Daily"},
    {"Daily from 31 February", {2024, 2, 31, 11, 0, Meridiem::PM}, "Daily"},
    {"Weekdays", {2024, 1, 3, 8, 0, Meridiem::AM}, "Weekdays"},
    {"Weekends", {2023, 12, 30, 11, 59, Meridiem::PM}, "Weekends"},
    {"Weekly from a leap day", {2024, 2, 29, 12, 0, Meridiem::AM}, "Weekly"},
    {"Bi-Weekly across both changes", {2024, 3, 17, 2, 30, Meridiem::AM}, "Bi-Weekly"},
    {"Bi-Weekly", {2023, 11, 6, 12, 5, Meridiem::PM}, "Bi-Weekly"},
    {"Monthly on the 31st", {2024, 1, 31, 10, 0, Meridiem::AM}, "Monthly"},
    {"Yearly on a leap day", {2024, 2, 29, 6, 0, Meridiem::PM}, "Yearly"},
    {"Yearly", {2020, 12, 31, 11, 58, Meridiem::PM}, "Yearly"},
    {"Disabled", {2024, 1, 1, 9, 0, Meridiem::AM}, "Daily", 1},
    {"Special function", {2024, 4, 2, 3, 0, Meridiem::PM}, "Weekly", 0, ":Exit Windows"},
};

class NextRunOracle : public ::testing::TestWithParam<EventCase> {};

// The next run after every minute of a leap year with both changes of summer time (at a second
// that changes from minute to minute) is the first due check after it that accepts the event,
// with the minutes each check tests as the clock tick has them.
// Due minutes are looked for some weeks past the year's end; after the last of those the next
// run must lie beyond them. One test per event, so that they run side by side.
TEST_P(NextRunOracle, IsTheFirstMinuteTheDueCheckAccepts) {
    test::ScopedTimeZone zone("Europe/Berlin");
    const CEvent event = makeEvent(GetParam());
    const std::time_t first = test::localMoment(2024, 1, 1, 0, 0);
    const std::time_t yearEnd = test::localMoment(2025, 1, 1, 0, 0);
    const std::time_t lookedUntil = yearEnd + 40 * 86400;
    CEventTime now;
    std::vector<std::time_t> due;
    CheckedMinutes checked;
    for (std::time_t minute = first - 60; minute < lookedUntil; minute += 60) {
        checked.advance(minute, [&](const std::tm& fields) {
            now.SetFromFields(fields);
            if (IsDue(event, now, minute) && minute >= first && (due.empty() || due.back() != minute))
                due.push_back(minute);
        });
    }
    // Beyond the looked-at weeks: the checks of the few minutes up to it accept the event there.
    auto isDue = [&](std::time_t minute) {
        CheckedMinutes around;
        bool accepted = false;
        for (std::time_t before = minute - 5 * 60; before <= minute; before += 60) {
            around.advance(before, [&](const std::tm& fields) {
                now.SetFromFields(fields);
                accepted = accepted || (before == minute && IsDue(event, now, minute));
            });
        }
        return accepted;
    };
    std::size_t nextDue = 0;
    int mismatches = 0;
    for (std::time_t minute = first; minute < yearEnd && mismatches < 3; minute += 60) {
        const std::time_t after = minute + (minute / 60) % 60;
        while (nextDue < due.size() && due[nextDue] <= after)
            ++nextDue;
        const std::optional<std::time_t> got = nextDueMinute(event, after);
        const bool right =
            nextDue < due.size() ? got == due[nextDue] : !got || (*got >= lookedUntil && isDue(*got));
        if (!right) {
            ++mismatches;
            ADD_FAILURE() << "after " << localText(after) << ": got " << localText(got) << ", due "
                          << (nextDue < due.size() ? localText(due[nextDue]) : "later");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachFrequency, NextRunOracle, ::testing::ValuesIn(kOracleEvents),
                         [](const ::testing::TestParamInfo<EventCase>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c) {
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             }
                             return name;
                         });

TEST(NextRun, AcrossTheChangesOfSummerTime) {
    test::ScopedTimeZone zone("Europe/Berlin");
    struct Case {
        EventCase event;
        std::time_t after;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // The skipped hour is tested when the clock has jumped over it; the repeated one once.
        {{"Daily", {2024, 3, 1, 2, 30, Meridiem::AM}, "Daily"},
         test::localMoment(2024, 3, 30, 3, 0),
         {"2024-03-31 03:00 CEST", "2024-04-01 02:30 CEST"}},
        {{"Daily", {2024, 3, 1, 2, 30, Meridiem::AM}, "Daily"},
         test::localMoment(2024, 10, 26, 3, 0),
         {"2024-10-27 02:30 CEST", "2024-10-28 02:30 CET"}},
        {{"Hourly", {2024, 3, 1, 1, 0, Meridiem::AM}, "Hourly"},
         test::localMoment(2024, 3, 31, 0, 30),
         {"2024-03-31 01:00 CET", "2024-03-31 03:00 CEST", "2024-03-31 04:00 CEST"}},
        {{"Hourly", {2024, 3, 1, 2, 15, Meridiem::AM}, "Hourly"},
         test::localMoment(2024, 10, 27, 1, 30),
         {"2024-10-27 02:15 CEST", "2024-10-27 03:15 CET"}},
        // Once again only where the date is the same weekday; a leap day only in leap years.
        {{"Once", {2024, 5, 20, 9, 15, Meridiem::AM}, "Once"},
         test::localMoment(2024, 5, 20, 9, 15),
         {"2030-05-20 09:15 CEST"}},
        {{"Yearly", {2024, 2, 29, 6, 0, Meridiem::PM}, "Yearly"},
         test::localMoment(2024, 3, 1, 0, 0),
         {"2028-02-29 18:00 CET", "2032-02-29 18:00 CET"}},
        {{"Monthly", {2024, 1, 31, 10, 0, Meridiem::AM}, "Monthly"},
         test::localMoment(2024, 1, 31, 10, 0),
         {"2024-03-31 10:00 CEST", "2024-05-31 10:00 CEST"}},
        // A start in the future is waited for; a start of 31 February counts from 2 March.
        {{"Hourly", {2030, 1, 1, 12, 0, Meridiem::AM}, "Hourly"},
         test::localMoment(2024, 3, 1, 0, 0),
         {"2030-01-01 00:00 CET"}},
        {{"Daily", {2024, 2, 31, 9, 0, Meridiem::AM}, "Daily"},
         test::localMoment(2024, 2, 1, 0, 0),
         {"2024-03-02 09:00 CET"}},
        {{"Monthly from 31 February", {2024, 2, 31, 9, 0, Meridiem::AM}, "Monthly"},
         test::localMoment(2024, 1, 1, 0, 0),
         {"2024-03-31 09:00 CEST"}},
        {{"Never", {2024, 2, 31, 9, 0, Meridiem::AM}, "Yearly"}, test::localMoment(2024, 1, 1, 0, 0), {}},
        {{"Disabled", {2024, 2, 1, 9, 0, Meridiem::AM}, "Daily", 1}, test::localMoment(2024, 1, 1, 0, 0), {}},
    };
    for (const Case& c : cases) {
        const CEvent event = makeEvent(c.event);
        std::vector<std::string> got;
        for (std::time_t minute : nextDueMinutes(event, c.after, std::max<std::size_t>(c.expected.size(), 1)))
            got.push_back(localText(minute));
        EXPECT_EQ(got, c.expected) << c.event.what << " " << c.event.frequency;
    }
}

TEST(NextRun, ThePatternAloneIgnoresTheDisabledFlag) {
    test::ScopedTimeZone zone("UTC");
    const CEvent event = makeEvent({"Off", {2024, 2, 1, 9, 0, Meridiem::AM}, "Daily", 1});
    const std::time_t morning = test::localMoment(2024, 2, 5, 0, 0);
    EXPECT_FALSE(nextDueMinute(event, morning));
    EXPECT_EQ(nextPatternMinute(event.m_time, morning), test::localMoment(2024, 2, 5, 9, 0));
    EXPECT_TRUE(comesDueWithin(event.m_time, test::localMoment(2024, 2, 5, 9, 0), morning + 9 * 3600 + 60));
    EXPECT_FALSE(comesDueWithin(event.m_time, test::localMoment(2024, 2, 5, 9, 1), morning + 86400));
    EXPECT_FALSE(comesDueWithin(event.m_time, morning, morning + 9 * 3600));
}

} // namespace

} // namespace tarv::test
