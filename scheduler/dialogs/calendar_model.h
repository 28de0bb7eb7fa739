// The calendar's month grid and its stepping, on a moment of local time given as a value.
#pragma once

#include <array>
#include <ctime>
#include <string>
#include <string_view>

namespace tarv {

inline constexpr int kCalendarFirstCell = 122; // row 0, Sunday
inline constexpr int kCalendarCellCount = 42;  // six weeks of seven days
inline constexpr int kCalendarFirstYear = 1973;
inline constexpr int kCalendarLastYear = 2038;

enum class CalendarStep { NextMonth, PreviousMonth, NextYear, PreviousYear };
// The keyboard's moves of the selected day: a day or a week either way (into the next or the
// previous month at the ends), the month's first or last day, the same day a month either way.
enum class CalendarMove {
    PreviousDay,
    NextDay,
    PreviousWeek,
    NextWeek,
    FirstDay,
    LastDay,
    PreviousMonth,
    NextMonth
};

// English month names, so the header reads the same whatever the desktop's locale.
std::string_view englishMonthName(int month);     // 1..12
std::string_view englishWeekdayName(int weekday); // 0 = Sunday

class CalendarModel {
  public:
    // Shows the month of the moment.
    explicit CalendarModel(std::time_t now);

    int month() const { return m_month; } // 1..12
    int year() const { return m_year; }
    int selectedDay() const { return m_selectedDay; }
    // The first of the shown month at the time of day the calendar opened.
    std::time_t shownMonth() const;

    // The day in each cell (index 0 is cell 122); 0 for an empty cell.
    const std::array<int, kCalendarCellCount>& cells() const { return m_cells; }
    int dayInCell(int cellId) const;
    // "%B %Y", e.g. "July 1995".
    std::string header() const;

    // False (and nothing changes) when the shown year is at the step's limit.
    bool step(CalendarStep step);
    // A cell took the focus: its day becomes the selected day; an empty cell changes nothing.
    // True when the day was taken.
    bool pickCell(int cellId);
    // Moves the selected day, showing its month. False (and nothing changes) where the month
    // would pass the limits of the month buttons.
    bool move(CalendarMove move);
    // The cell of the selected day, and of the day the calendar opened on (0 when its month is
    // not the one shown).
    int selectedCell() const;
    int todayCell() const;

  private:
    void show(int year, int month);

    int cellOf(int day) const;

    int m_year = 0;
    int m_month = 0;
    int m_todayYear = 0;
    int m_todayMonth = 0;
    int m_todayDay = 0;
    int m_selectedDay = 1;
    int m_hour = 0;
    int m_minute = 0;
    int m_second = 0;
    std::array<int, kCalendarCellCount> m_cells{};
};

} // namespace tarv
