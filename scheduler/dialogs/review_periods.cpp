/*
 * Picks the events shown for a review period, orders them and builds the texts of a row.
 * reviewList filters with isListedForPeriod and then sorts with compareReviewItems, while
 * reviewRow formats one event regardless of the period. An event qualifies by its local start time
 * or by its frequency alone, so a recurring event can be listed though its start lies far off. The
 * pointers returned are borrowed from the caller's list and are valid only as long as its events.
 */
#include "scheduler/dialogs/review_periods.h"

#include "platform/core/clock.h"
#include "scheduler/engine/date_helpers.h"
#include "scheduler/engine/frequency.h"

#include <algorithm>
#include <cstdio>

namespace tarv {

namespace {

bool sameDay(const std::tm& a, const std::tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

bool isOneOf(int frequency, std::initializer_list<int> codes) {
    return std::find(codes.begin(), codes.end(), frequency) != codes.end();
}

bool inThisWeek(const std::tm& start, const std::tm& today) {
    // The week runs Sunday to Saturday. Its days are counted on the calendar, not in seconds,
    // so a change of summer time within the week cannot shift it by a day.
    for (int day = 0; day < 7; ++day) {
        std::tm fields{};
        fields.tm_year = today.tm_year;
        fields.tm_mon = today.tm_mon;
        // The day may fall outside the month. On Wednesday 1 May, day 0 gives 1 - 3 + 0 = -2,
        // which mktime turns into Sunday 28 April.
        fields.tm_mday = today.tm_mday - today.tm_wday + day;
        // Noon, with summer time left for mktime to decide, keeps an hour's shift from moving the
        // result to a neighbouring day.
        fields.tm_hour = 12;
        fields.tm_isdst = -1;
        // Called for its side effect: it normalises the fields in place, which sameDay relies on.
        std::mktime(&fields);
        if (sameDay(start, fields))
            return true;
    }
    return false;
}

} // namespace

bool isListedForPeriod(const CEvent& event, ReviewPeriod period, std::time_t now) {
    const std::tm today = localTime(now);
    const std::tm start = localTime(event.m_time.GetStartTime());
    const int frequency = event.m_time.m_nFrequency;
    const bool weekday = today.tm_wday >= 1 && today.tm_wday <= 5;
    switch (period) {
    case ReviewPeriod::ThisHour:
        // Hourly is the only frequency that counts by itself here; a daily event is listed only
        // when its own start lies in this hour.
        return (sameDay(start, today) && start.tm_hour == today.tm_hour) || frequency == FREQ_HOURLY;
    case ReviewPeriod::Today:
        return sameDay(start, today) || isOneOf(frequency, {FREQ_DAILY, FREQ_HOURLY}) ||
               (frequency == FREQ_WEEKDAYS && weekday) || (frequency == FREQ_WEEKENDS && !weekday);
    case ReviewPeriod::ThisWeek:
        return inThisWeek(start, today) ||
               isOneOf(frequency, {FREQ_HOURLY, FREQ_DAILY, FREQ_WEEKDAYS, FREQ_WEEKENDS, FREQ_WEEKLY});
    case ReviewPeriod::ThisMonth:
        // By frequency everything but one-time and yearly events is listed, including a code this
        // function does not know.
        return (start.tm_year == today.tm_year && start.tm_mon == today.tm_mon) ||
               !isOneOf(frequency, {FREQ_ONCE, FREQ_YEARLY});
    case ReviewPeriod::All:
        return true;
    }
    return true;
}

int compareReviewItems(const CEvent& a, const CEvent& b) {
    const CEventTime& x = a.m_time;
    const CEventTime& y = b.m_time;
    // The most significant field comes first, and hours are brought to the 24-hour clock because 1
    // PM must rank after 11 AM.
    const int first[] = {x.m_nYear, x.m_nMonth, x.m_nDay, To24Hour(x.m_nHour, x.m_nPM), x.m_nMinute};
    const int second[] = {y.m_nYear, y.m_nMonth, y.m_nDay, To24Hour(y.m_nHour, y.m_nPM), y.m_nMinute};
    for (std::size_t i = 0; i < std::size(first); ++i) {
        // The sign is reversed for a descending order: the later start yields -1 and so sorts to
        // the front.
        if (first[i] != second[i])
            return first[i] > second[i] ? -1 : 1;
    }
    return 0;
}

std::vector<const CEvent*> reviewList(const std::vector<std::unique_ptr<CEvent>>& events, ReviewPeriod period,
                                      std::time_t now) {
    std::vector<const CEvent*> listed;
    for (const auto& event : events) {
        if (isListedForPeriod(*event, period, now))
            listed.push_back(event.get());
    }
    std::stable_sort(listed.begin(), listed.end(),
                     [](const CEvent* a, const CEvent* b) { return compareReviewItems(*a, *b) < 0; });
    return listed;
}

std::array<ReviewCell, 5> reviewRow(const CEvent& event) {
    const std::tm start = localTime(event.m_time.GetStartTime());
    // Formatted by hand so the row reads the same whatever the desktop's locale.
    char date[32];
    // tm_mon counts from 0 and tm_year from 1900, so 5 March 2024 (2, 5, 124) becomes " 03/05/24".
    std::snprintf(date, sizeof date, " %02d/%02d/%02d", start.tm_mon + 1, start.tm_mday, start.tm_year % 100);
    TwelveHour twelve = To12Hour(start.tm_hour);
    char time[32];
    std::snprintf(time, sizeof time, "%02d:%02d %s ", twelve.hour, start.tm_min, twelve.pm ? "PM" : "AM");
    std::string flags;
    if (event.m_bDisabled)
        flags += 'd';
    if (event.m_bWarning)
        flags += 'w';
    // A frequency without a name leaves its cell empty.
    auto name = frequencyName(event.m_time.m_nFrequency);
    return {{{0, " " + event.m_strTitle},
             {135, date},
             {204, time},
             {295, name ? std::string(*name) : std::string()},
             {365, flags}}};
}

} // namespace tarv
