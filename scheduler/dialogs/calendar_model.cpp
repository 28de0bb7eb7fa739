#include "scheduler/dialogs/calendar_model.h"

#include "platform/core/clock.h"
#include "scheduler/engine/date_helpers.h"

#include <algorithm>

namespace tarv {

namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {"January",   "February", "March",    "April",
                                                          "May",       "June",     "July",     "August",
                                                          "September", "October",  "November", "December"};
constexpr std::array<std::string_view, 7> kWeekdayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                           "Thursday", "Friday", "Saturday"};

struct StepRule {
    int days;
    bool forward;
};

// The day counts, added to the first of the month, land near the middle of the wanted month, so
// its neighbours' differing lengths do not matter. From 1 January, 45 days on is 15 February and
// 15 days back is 17 December; from 1 March 2001, 380 days on is 16 March 2002.
StepRule ruleOf(CalendarStep step) {
    switch (step) {
    case CalendarStep::NextMonth:
        return {45, true};
    case CalendarStep::PreviousMonth:
        return {-15, false};
    case CalendarStep::NextYear:
        return {380, true};
    case CalendarStep::PreviousYear:
        return {-350, false};
    }
    return {0, true};
}

} // namespace

std::string_view englishMonthName(int month) {
    // Months count from 1 and the table from 0; a number outside 1 to 12 gives an empty name.
    return month >= 1 && month <= 12 ? kMonthNames[static_cast<std::size_t>(month - 1)] : std::string_view();
}

std::string_view englishWeekdayName(int weekday) {
    return weekday >= 0 && weekday <= 6 ? kWeekdayNames[static_cast<std::size_t>(weekday)]
                                        : std::string_view();
}

CalendarModel::CalendarModel(std::time_t now) {
    const std::tm fields = localTime(now);
    m_hour = fields.tm_hour;
    m_minute = fields.tm_min;
    m_second = fields.tm_sec;
    m_todayYear = fields.tm_year + 1900;
    m_todayMonth = fields.tm_mon + 1;
    m_todayDay = fields.tm_mday;
    show(fields.tm_year + 1900, fields.tm_mon + 1);
}

std::time_t CalendarModel::shownMonth() const {
    std::tm fields{};
    fields.tm_year = m_year - 1900;
    fields.tm_mon = m_month - 1;
    fields.tm_mday = 1;
    fields.tm_hour = m_hour;
    fields.tm_min = m_minute;
    fields.tm_sec = m_second;
    // A negative value makes mktime work out for itself whether summer time applies on that date.
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

void CalendarModel::show(int year, int month) {
    m_year = year;
    m_month = month;
    m_selectedDay = 1;
    m_cells.fill(0);
    // The weekday of the 1st is also its index in the grid. July 1995 began on a Saturday, so day
    // 1 goes to index 6 and day 31 to index 36, which is the highest index a month can need.
    const int first = weekdayOfDate(year, month, 1);
    const int length = DaysInMonth(month, year);
    for (int day = 1; day <= length; ++day)
        m_cells[static_cast<std::size_t>(first + day - 1)] = day;
}

int CalendarModel::dayInCell(int cellId) const {
    const int index = cellId - kCalendarFirstCell;
    if (index < 0 || index >= kCalendarCellCount)
        return 0;
    return m_cells[static_cast<std::size_t>(index)];
}

std::string CalendarModel::header() const {
    return std::string(englishMonthName(m_month)) + " " + std::to_string(m_year);
}

bool CalendarModel::step(CalendarStep step) {
    const StepRule rule = ruleOf(step);
    // Only the year is compared: with 2038 shown, even January to February is refused, while steps
    // back still work.
    if (rule.forward ? m_year >= kCalendarLastYear : m_year <= kCalendarFirstYear)
        return false;
    // Whole days are counted on the calendar rather than in seconds, so a change of summer
    // time on the way cannot move the first of the month onto another day.
    std::tm fields{};
    fields.tm_year = m_year - 1900;
    fields.tm_mon = m_month - 1;
    fields.tm_mday = 1 + rule.days;
    fields.tm_hour = 12;
    fields.tm_isdst = -1;
    // mktime brings the day into range: day 46 of January becomes 15 February, and show then keeps
    // just the year and month.
    std::mktime(&fields);
    show(fields.tm_year + 1900, fields.tm_mon + 1);
    return true;
}

bool CalendarModel::move(CalendarMove move) {
    int year = m_year;
    int month = m_month;
    int day = m_selectedDay;
    switch (move) {
    case CalendarMove::PreviousDay:
        --day;
        break;
    case CalendarMove::NextDay:
        ++day;
        break;
    case CalendarMove::PreviousWeek:
        day -= 7;
        break;
    case CalendarMove::NextWeek:
        day += 7;
        break;
    case CalendarMove::FirstDay:
        day = 1;
        break;
    case CalendarMove::LastDay:
        day = DaysInMonth(month, year);
        break;
    case CalendarMove::PreviousMonth:
    case CalendarMove::NextMonth:
        month += move == CalendarMove::NextMonth ? 1 : -1;
        if (month < 1 || month > 12) {
            year += month < 1 ? -1 : 1;
            month = month < 1 ? 12 : 1;
        }
        day = std::min(day, DaysInMonth(month, year));
        break;
    }
    if (day < 1) {
        if (--month < 1) {
            month = 12;
            --year;
        }
        day += DaysInMonth(month, year);
    } else if (day > DaysInMonth(month, year)) {
        day -= DaysInMonth(month, year);
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    const bool forward = year * 12 + month > m_year * 12 + m_month;
    const bool backward = year * 12 + month < m_year * 12 + m_month;
    // The same limits as the month buttons.
    if ((forward && m_year >= kCalendarLastYear) || (backward && m_year <= kCalendarFirstYear))
        return false;
    if (forward || backward)
        show(year, month);
    m_selectedDay = day;
    return true;
}

int CalendarModel::cellOf(int day) const {
    for (std::size_t index = 0; index < m_cells.size(); ++index) {
        if (m_cells[index] == day)
            return kCalendarFirstCell + static_cast<int>(index);
    }
    return 0;
}

int CalendarModel::selectedCell() const {
    return cellOf(m_selectedDay);
}

int CalendarModel::todayCell() const {
    return m_year == m_todayYear && m_month == m_todayMonth ? cellOf(m_todayDay) : 0;
}

bool CalendarModel::pickCell(int cellId) {
    const int day = dayInCell(cellId);
    if (day == 0)
        return false;
    m_selectedDay = day;
    return true;
}

} // namespace tarv
