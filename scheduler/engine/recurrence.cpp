#include "scheduler/engine/recurrence.h"

#include "platform/core/clock.h"
#include "scheduler/engine/date_helpers.h"
#include "scheduler/engine/frequency.h"

namespace tarv {

namespace {

constexpr std::uint32_t kMondayToFriday = 62;
constexpr std::uint32_t kSundayAndSaturday = 65;
constexpr std::uint32_t kEveryDay = 0xFFFFFFFF;

bool maskAllows(std::uint32_t pattern, std::uint32_t now) {
    return pattern == 0 || (pattern & now) != 0;
}

enum class Match { No, Yes, BiWeeklyDayCount };

// Every test except the Bi-Weekly day count, which needs the absolute time. The tests have no
// side effects, so the minute, which rejects all but one event in sixty, goes first.
Match matchWithoutDayCount(const CEventTime& now, const CEventTime& ev) {
    if (ev.m_nMinute != now.m_nMinute)
        return Match::No;
    const bool hourly = ev.m_bHourly == 1;
    if (!maskAllows(ev.m_dwWeekdays, now.m_dwWeekdays))
        return Match::No;
    if (!maskAllows(ev.m_dwDays, now.m_dwDays))
        return Match::No;
    if (!maskAllows(ev.m_dwMonths, now.m_dwMonths))
        return Match::No;
    if (ev.m_nHour != now.m_nHour && !hourly)
        return Match::No;
    if (ev.m_nPM != now.m_nPM && !hourly)
        return Match::No;
    if (ev.m_nFrequency != FREQ_BIWEEKLY)
        return Match::Yes;
    return Match::BiWeeklyDayCount;
}

// The seconds of a local date and time counted as if the zone were UTC, so that a difference
// of two is a difference of wall clocks; fields out of range roll over as in mktime.
long long wallClockSeconds(std::tm fields) {
    return static_cast<long long>(timegm(&fields));
}

// Whole days counted on the local calendar, from the start as typed to now's wall clock, so that
// a daylight-saving change between them neither loses nor gains a day. The typed start, not its
// absolute time: one typed in the hour a change skips converts to an hour later, which would
// leave every later run a day short of the fortnight.
bool isFortnightFromStart(const CEventTime& ev, std::time_t absoluteNow) {
    std::tm start{};
    start.tm_year = calendarOffset(ev.m_nYear, 1900);
    start.tm_mon = calendarOffset(ev.m_nMonth, 1);
    start.tm_mday = ev.m_nDay;
    start.tm_hour = To24Hour(ev.m_nHour, ev.m_nPM);
    start.tm_min = ev.m_nMinute;
    start.tm_sec = ev.m_nSecond;
    const long long days = (wallClockSeconds(localTime(absoluteNow)) - wallClockSeconds(start)) / 86400;
    return days % 14 == 0;
}

} // namespace

void BuildPattern(CEventTime& time, const StartFields& start, std::optional<std::string_view> frequency) {
    time.Reset();
    const std::uint32_t weekday = MaskBit(weekdayOfDate(start.year, start.month, start.day));
    const std::uint32_t month = MaskBit(start.month - 1);
    const std::uint32_t day = MaskBit(start.day - 1);
    time.m_dwWeekdays = weekday;
    time.m_dwMonths = month;
    time.m_dwDays = day;
    time.m_nMonth = start.month;
    time.m_nDay = start.day;
    time.m_nYear = start.year;
    time.m_nHour = start.hour;
    time.m_nMinute = start.minute;
    time.m_nPM = start.meridiem == Meridiem::PM ? 1 : 0;
    time.m_nFrequency = FREQ_ONCE;
    if (frequency) {
        if (std::optional<int> code = frequencyCode(*frequency))
            time.m_nFrequency = *code;
    }
    time.m_bHourly = 0;
    time.m_bYearly = 0;

    struct Masks {
        std::uint32_t weekdays, months, days;
    };
    Masks masks{weekday, month, day};
    switch (time.m_nFrequency) {
    case FREQ_BIWEEKLY:
    case FREQ_WEEKLY:
        masks = {weekday, 0, 0};
        break;
    case FREQ_DAILY:
        masks = {0, 0, kEveryDay};
        break;
    case FREQ_HOURLY:
        masks = {0, 0, 0};
        time.m_bHourly = 1;
        break;
    case FREQ_MONTHLY:
        masks = {0, 0, day};
        break;
    case FREQ_WEEKDAYS:
        masks = {kMondayToFriday, 0, 0};
        break;
    case FREQ_WEEKENDS:
        masks = {kSundayAndSaturday, 0, 0};
        break;
    case FREQ_YEARLY:
        masks = {0, month, day};
        time.m_bYearly = 1;
        break;
    default:
        break;
    }
    time.m_dwWeekdays = masks.weekdays;
    time.m_dwMonths = masks.months;
    time.m_dwDays = masks.days;
}

bool IsStartReached(const CEventTime& start, const CEventTime& now) {
    long long year = start.m_nYear;
    int month = start.m_nMonth;
    long long day = start.m_nDay;
    const int length = DaysInMonth(month, static_cast<int>(year));
    if (length > 0 && day > length) {
        day -= length;
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    const long long startFields[] = {year, month, day, To24Hour(start.m_nHour, start.m_nPM), start.m_nMinute};
    const long long nowFields[] = {now.m_nYear, now.m_nMonth, now.m_nDay, To24Hour(now.m_nHour, now.m_nPM),
                                   now.m_nMinute};
    for (std::size_t i = 0; i < std::size(startFields); ++i) {
        if (startFields[i] != nowFields[i])
            return startFields[i] < nowFields[i];
    }
    return true;
}

bool MatchesNow(const CEventTime& now, const CEventTime& ev, std::time_t absoluteNow) {
    const Match match = matchWithoutDayCount(now, ev);
    if (match != Match::BiWeeklyDayCount)
        return match == Match::Yes;
    return isFortnightFromStart(ev, absoluteNow);
}

bool IsDue(const CEvent& event, const CEventTime& now, std::time_t absoluteNow) {
    // The same three tests, cheapest and most selective first: the pattern rejects nearly
    // every event in nearly every minute, and the day count is worked out only for a Bi-Weekly
    // candidate.
    const Match match = matchWithoutDayCount(now, event.m_time);
    if (match == Match::No || event.m_bDisabled || !IsStartReached(event.m_time, now))
        return false;
    return match == Match::Yes || isFortnightFromStart(event.m_time, absoluteNow);
}

} // namespace tarv
