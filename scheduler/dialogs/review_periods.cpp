#include "scheduler/dialogs/review_periods.h"

#include "platform/core/clock.h"
#include "scheduler/engine/date_helpers.h"
#include "scheduler/engine/frequency.h"
#include "scheduler/engine/next_run.h"

#include <algorithm>
#include <cstdio>

namespace tarv {

namespace {

// Local midnight of a date, days after the given one; the calendar decides, so a change of
// summer time cannot move it into another day.
std::time_t midnight(const std::tm& date, int daysLater, int monthsLater = 0) {
    std::tm fields{};
    fields.tm_year = date.tm_year;
    fields.tm_mon = date.tm_mon + monthsLater;
    fields.tm_mday = date.tm_mday + daysLater;
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

struct Span {
    std::time_t from;
    std::time_t to;
};

// The period around now: this hour, today, this week from Sunday to Saturday, this month.
Span periodAround(ReviewPeriod period, std::time_t now) {
    const std::tm today = localTime(now);
    switch (period) {
    case ReviewPeriod::ThisHour: {
        const std::time_t hour = now - today.tm_min * 60 - today.tm_sec;
        return {hour, hour + 3600};
    }
    case ReviewPeriod::Today:
        return {midnight(today, 0), midnight(today, 1)};
    case ReviewPeriod::ThisWeek:
        return {midnight(today, -today.tm_wday), midnight(today, 7 - today.tm_wday)};
    case ReviewPeriod::ThisMonth:
    case ReviewPeriod::All:
        break;
    }
    return {midnight(today, 1 - today.tm_mday), midnight(today, 1 - today.tm_mday, 1)};
}

} // namespace

bool isListedForPeriod(const CEvent& event, ReviewPeriod period, std::time_t now) {
    if (period == ReviewPeriod::All)
        return true;
    const Span span = periodAround(period, now);
    return comesDueWithin(event.m_time, span.from, span.to);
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
