// Turning a start and a frequency into a calendar pattern, and the once-a-minute due match.
#pragma once

#include "scheduler/engine/event.h"

#include <ctime>
#include <optional>
#include <string_view>

namespace tarv {

enum class Meridiem { AM, PM };

// The validated start values of the form.
struct StartFields {
    int year;   // 1973..2037
    int month;  // 1..12
    int day;    // 1..31, not checked against the month
    int hour;   // 1..12
    int minute; // 0..59
    Meridiem meridiem;
};

// Resets the record and fills it from the start and the selected frequency's text (none: Once).
void BuildPattern(CEventTime& time, const StartFields& start, std::optional<std::string_view> frequency);

// True when the start date and time (to the minute) are not later than now. A start on a day
// the month does not have counts as the day it rolls over to.
bool IsStartReached(const CEventTime& start, const CEventTime& now);

// True when the pattern allows the minute of the now record. absoluteNow is the same moment
// as now, for the Bi-Weekly day count; the caller reads the clock once per check.
bool MatchesNow(const CEventTime& now, const CEventTime& ev, std::time_t absoluteNow);

bool IsDue(const CEvent& event, const CEventTime& now, std::time_t absoluteNow);

} // namespace tarv
