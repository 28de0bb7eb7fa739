/*
 * Converts between 12- and 24-hour times, works out month lengths and weekdays, and formats times
 * as text. The only state kept is a C locale made once. Sums are clamped to int and a bad bit or
 * month number gives 0, while the weekday falls back to pure calendar arithmetic when mktime
 * fails.
 */
#include "scheduler/engine/date_helpers.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <locale.h>

namespace tarv {

TwelveHour To12Hour(int hour24) {
    if (hour24 == 0)
        return {12, 0};
    if (hour24 < 12)
        return {hour24, 0};
    if (hour24 == 12)
        return {12, 1};
    return {hour24 - 12, 1};
}

namespace {
int clampToInt(long long value) {
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}
} // namespace

int To24Hour(int hour12, int pm) {
    // Twelve is the exception to adding 12 for PM: 12 AM is 0 and 12 PM is 12, while 3 PM becomes
    // 15.
    if (hour12 == 12)
        return pm ? 12 : 0;
    return clampToInt(static_cast<long long>(hour12) + 12LL * pm);
}

int calendarOffset(int value, int offset) {
    return clampToInt(static_cast<long long>(value) - offset);
}

std::uint32_t MaskBit(int n) {
    // Shifting a 32-bit value by a negative count or by 32 or more is undefined, so such numbers
    // give an empty mask.
    if (n < 0 || n >= 32)
        return 0;
    return std::uint32_t{1} << n;
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int month, int year) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && IsLeapYear(year))
        return 29;
    return kDays[month - 1];
}

namespace {

// Days from 1 January 1970 of a proleptic Gregorian date; month and day may overflow.
long long daysFromCivil(long long year, long long month, long long day) {
    // January and February count as the end of the previous year, which puts the leap day last.
    year -= month <= 2;
    // Division truncates toward zero; subtracting 399 first makes year -1 fall in era -1, not 0.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

} // namespace

int weekdayOfDate(int year, int month, int day) {
    // Noon exists on every date, whatever a daylight-saving change does to the small hours.
    std::tm fields{};
    fields.tm_year = calendarOffset(year, 1900);
    fields.tm_mon = calendarOffset(month, 1);
    fields.tm_mday = day;
    fields.tm_hour = 12;
    fields.tm_isdst = -1;
    // mktime also returns -1 for the valid second before the epoch; a weekday still at -1
    // afterwards is what marks a real failure.
    fields.tm_wday = -1;
    if (std::mktime(&fields) != static_cast<std::time_t>(-1) || fields.tm_wday >= 0)
        return fields.tm_wday;
    // Outside what the conversion handles the calendar alone decides; 1 January 1970 was a Thursday.
    long long days = daysFromCivil(year, month, day);
    // Adding 7 keeps the remainder of dates before 1970 from going negative: day -1 gives (-1 + 7
    // + 4) % 7 = 3, Wednesday.
    return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

std::string formatTime(const char* format, const std::tm& fields, TimeLocale locale) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    char text[128];
    // If the C locale could not be created, the process's names are used instead.
    const std::size_t length = locale == TimeLocale::C && cLocale
                                   ? strftime_l(text, sizeof text, format, &fields, cLocale)
                                   : std::strftime(text, sizeof text, format, &fields);
    return std::string(text, length);
}

} // namespace tarv
