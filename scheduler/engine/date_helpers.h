// Calendar helpers shared by the records, the recurrence rules, the form, the calendar, the
// clock and the log.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace tarv {

struct TwelveHour {
    int hour; // 1..12
    int pm;   // 0 = AM, 1 = PM
};

TwelveHour To12Hour(int hour24);
int To24Hour(int hour12, int pm);
// value - offset, held at the ends of int: fields read from a file may be anything.
int calendarOffset(int value, int offset);
std::uint32_t MaskBit(int n);
bool IsLeapYear(int year);
int DaysInMonth(int month, int year);

// Weekday (0 = Sunday) of a typed date by the local-time conversion; a date that does not
// exist, such as 31 February, counts as the date it rolls over to.
int weekdayOfDate(int year, int month, int day);

// Whose names of days, months and AM/PM a formatted time takes: the process's, which the
// toolkit sets from the environment (the form's clock), or the C locale's (the log, which must
// read back the same on every desktop, and many locales have no AM/PM text at all).
enum class TimeLocale { Process, C };

// strftime into a string; a text of more than 127 bytes comes back empty.
std::string formatTime(const char* format, const std::tm& fields, TimeLocale locale);

} // namespace tarv
