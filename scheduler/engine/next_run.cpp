#include "scheduler/engine/next_run.h"

#include "platform/core/clock.h"
#include "scheduler/engine/checked_minutes.h"
#include "scheduler/engine/date_helpers.h"
#include "scheduler/engine/recurrence.h"

#include <algorithm>
#include <array>
#include <bit>

namespace tarv {

namespace {

// Calendar years are searched this far past the first candidate day: the Gregorian calendar
// repeats its weekdays every 400 years and a fortnight count every 800, so a pattern with no due
// minute in that span has none at all.
constexpr int kSearchYears = 800;
// Beyond this year the local-time conversion no longer fits its fields.
constexpr long long kLastYear = 9999;

constexpr long long kSecondsPerDay = 86400;

bool maskAllows(std::uint32_t pattern, std::uint32_t now) {
    return pattern == 0 || (pattern & now) != 0;
}

// Days from 1 January 1970 of a proleptic Gregorian date.
long long daysFromCivil(long long year, long long month, long long day) {
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

int weekdayOfDays(long long days) {
    // 1 January 1970 was a Thursday.
    return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

long long wallOf(const std::tm& fields) {
    return daysFromCivil(fields.tm_year + 1900LL, fields.tm_mon + 1LL, fields.tm_mday) * kSecondsPerDay +
           fields.tm_hour * 3600LL + fields.tm_min * 60LL + fields.tm_sec;
}

// A due check: when it happens and the calendar fields of the minute it tests.
struct Check {
    std::time_t absolute;
    std::tm fields;
};

// The local-time offsets a day before and two days after the start of a date: equal, the
// date's wall clock runs evenly (no zone changes twice within three days), else one change lies
// between and each minute is looked at on its own.
struct DayOffsets {
    long before;
    long after;
    bool even() const { return before == after; }
};

DayOffsets offsetsAround(long long dayStartWall) {
    return {localTime(static_cast<std::time_t>(dayStartWall - kSecondsPerDay)).tm_gmtoff,
            localTime(static_cast<std::time_t>(dayStartWall + 2 * kSecondsPerDay)).tm_gmtoff};
}

// The calendar fields of a wall-clock moment on a date whose clock runs evenly.
std::tm fieldsOfWall(long long wall, long long days, long offset) {
    std::tm fields{};
    const long long seconds = wall - days * kSecondsPerDay;
    const long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long dayOfEra = z - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long mp = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2);
    fields.tm_year = static_cast<int>(year - 1900);
    fields.tm_mon = static_cast<int>(month - 1);
    fields.tm_mday = static_cast<int>(day);
    fields.tm_hour = static_cast<int>(seconds / 3600);
    fields.tm_min = static_cast<int>(seconds / 60 % 60);
    fields.tm_sec = static_cast<int>(seconds % 60);
    fields.tm_wday = weekdayOfDays(days);
    fields.tm_gmtoff = offset;
    return fields;
}

// The first moment in (from, to] at which the offset is no longer before: the change of the
// clock between them.
std::time_t changeBetween(std::time_t from, std::time_t to, long before) {
    while (to - from > 1) {
        const std::time_t middle = from + (to - from) / 2;
        if (localTime(middle).tm_gmtoff == before)
            from = middle;
        else
            to = middle;
    }
    return to;
}

constexpr long long kLargestChangeSeconds = CheckedMinutes::kLargestClockChangeMinutes * 60;

// The due checks that test the wall-clock minute wall (seconds of a date and time counted as if
// the zone were UTC), as CheckedMinutes has them: the minute's own moment; in the hour a change
// to summer time jumps over, the first check after the jump; in the hour the change back repeats,
// only its first moment.
int checksOfWall(long long wall, long long days, const DayOffsets& offsets, std::array<Check, 2>& out) {
    const std::tm fields = fieldsOfWall(wall, days, offsets.before);
    if (offsets.even()) {
        out[0] = {static_cast<std::time_t>(wall - offsets.before), fields};
        return 1;
    }
    std::time_t moments[2];
    int count = 0;
    for (long offset : {offsets.before, offsets.after}) {
        const auto absolute = static_cast<std::time_t>(wall - offset);
        if (wallOf(localTime(absolute)) == wall)
            moments[count++] = absolute;
    }
    if (count == 1) {
        out[0] = {moments[0], localTime(moments[0])};
        return 1;
    }
    const long long forward = static_cast<long long>(offsets.after) - offsets.before;
    if (count == 0) {
        if (forward <= 0 || forward > kLargestChangeSeconds)
            return 0;
        const std::time_t change =
            changeBetween(static_cast<std::time_t>(wall - offsets.after),
                          static_cast<std::time_t>(wall - offsets.before), offsets.before);
        out[0] = {(change + 59) / 60 * 60, fields};
        return 1;
    }
    if (moments[1] < moments[0])
        std::swap(moments[0], moments[1]);
    out[0] = {moments[0], localTime(moments[0])};
    if (-forward <= kLargestChangeSeconds)
        return 1;
    // Turned back by more than the bound: the wall clock counts as a new one from where it has
    // gone back farther than the bound below the latest minute shown.
    const std::time_t change = changeBetween(moments[0], moments[1], offsets.before);
    const long long latestWall = static_cast<long long>(change) - 60 + offsets.before;
    if (latestWall - wall < kLargestChangeSeconds)
        return 1;
    out[1] = {moments[1], localTime(moments[1])};
    return 2;
}

struct Date {
    long long year;
    int month;
    int day;
    auto operator<=>(const Date&) const = default;
};

// The start as IsStartReached reads it: a day the month does not have rolls over once.
Date startDate(const CEventTime& time) {
    Date date{time.m_nYear, time.m_nMonth, time.m_nDay};
    const int length = DaysInMonth(date.month, static_cast<int>(date.year));
    if (length > 0 && date.day > length) {
        date.day -= length;
        if (++date.month > 12) {
            date.month = 1;
            ++date.year;
        }
    }
    return date;
}

std::uint32_t firstDays(int count) {
    return count >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << count) - 1;
}

// True when some day of some month passes both masks, in a leap year or in a common one.
bool someDayPassesMasks(const CEventTime& time) {
    for (int month = 1; month <= 12; ++month) {
        if (maskAllows(time.m_dwMonths, MaskBit(month - 1)) &&
            (time.m_dwDays == 0 || (time.m_dwDays & firstDays(DaysInMonth(month, 2000))) != 0))
            return true;
    }
    return false;
}

template <typename Accepts>
std::optional<std::time_t> searchFrom(const CEventTime& time, std::time_t after, Accepts accepts) {
    if (time.m_nMinute < 0 || time.m_nMinute > 59)
        return std::nullopt;
    // The hours of the 24-hour clock the hour and AM/PM tests let through.
    int hours[24];
    int hourCount = 0;
    if (time.m_bHourly == 1) {
        for (int hour = 0; hour < 24; ++hour)
            hours[hourCount++] = hour;
    } else if (time.m_nHour >= 1 && time.m_nHour <= 12 && (time.m_nPM == 0 || time.m_nPM == 1)) {
        hours[hourCount++] = To24Hour(time.m_nHour, time.m_nPM);
    }
    if (hourCount == 0 || (time.m_dwWeekdays != 0 && (time.m_dwWeekdays & 0x7F) == 0) ||
        !someDayPassesMasks(time))
        return std::nullopt;

    const std::tm afterFields = localTime(after);
    Date first{afterFields.tm_year + 1900LL, afterFields.tm_mon + 1, afterFields.tm_mday};
    // No minute before the start's day can have reached the start.
    const Date start = startDate(time);
    if (start.month >= 1 && start.month <= 12 && start.day >= 1 && first < start)
        first = start;
    const long long lastYear = std::min(first.year + kSearchYears, kLastYear);

    CEventTime now;
    std::array<Check, 2> checks{};
    for (long long year = first.year; year <= lastYear; ++year) {
        for (int month = year == first.year ? first.month : 1; month <= 12; ++month) {
            if (!maskAllows(time.m_dwMonths, MaskBit(month - 1)))
                continue;
            const bool firstMonth = year == first.year && month == first.month;
            const int length = DaysInMonth(month, static_cast<int>(year));
            // Bit n for day n + 1, from the first day to be looked at to the month's last.
            std::uint32_t dayBits = (time.m_dwDays == 0 ? 0xFFFFFFFFu : time.m_dwDays) & firstDays(length);
            if (firstMonth)
                dayBits &= ~firstDays(first.day - 1);
            const long long monthStart = daysFromCivil(year, month, 1);
            for (; dayBits != 0; dayBits &= dayBits - 1) {
                const long long days = monthStart + std::countr_zero(dayBits);
                if (!maskAllows(time.m_dwWeekdays, MaskBit(weekdayOfDays(days))))
                    continue;
                // The earliest of the day's moments: a repeated hour can put them out of order.
                std::optional<std::time_t> earliest;
                const DayOffsets offsets = offsetsAround(days * kSecondsPerDay);
                for (int i = 0; i < hourCount; ++i) {
                    const long long wall = days * kSecondsPerDay + hours[i] * 3600LL + time.m_nMinute * 60LL;
                    const int count = checksOfWall(wall, days, offsets, checks);
                    for (int c = 0; c < count; ++c) {
                        const Check& check = checks[static_cast<std::size_t>(c)];
                        if (check.absolute <= after || (earliest && check.absolute >= *earliest))
                            continue;
                        now.SetFromFields(check.fields);
                        if (accepts(now, check.absolute))
                            earliest = check.absolute;
                    }
                    // On an even day the hours come in the order they happen.
                    if (earliest && offsets.even())
                        break;
                }
                if (earliest)
                    return earliest;
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::time_t> nextPatternMinute(const CEventTime& time, std::time_t after) {
    return searchFrom(time, after, [&time](const CEventTime& now, std::time_t absolute) {
        return MatchesNow(now, time, absolute) && IsStartReached(time, now);
    });
}

std::optional<std::time_t> nextDueMinute(const CEvent& event, std::time_t after) {
    if (event.m_bDisabled)
        return std::nullopt;
    return searchFrom(event.m_time, after, [&event](const CEventTime& now, std::time_t absolute) {
        return IsDue(event, now, absolute);
    });
}

std::vector<std::time_t> nextDueMinutes(const CEvent& event, std::time_t after, std::size_t count) {
    std::vector<std::time_t> minutes;
    while (minutes.size() < count) {
        std::optional<std::time_t> next = nextDueMinute(event, after);
        if (!next)
            break;
        minutes.push_back(*next);
        after = *next;
    }
    return minutes;
}

bool comesDueWithin(const CEventTime& time, std::time_t from, std::time_t to) {
    std::optional<std::time_t> next = nextPatternMinute(time, from - 1);
    return next && *next < to;
}

} // namespace tarv
