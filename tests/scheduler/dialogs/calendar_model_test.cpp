/*
 * Checks a calendar model that lays one month out on a grid of 42 numbered cells, 122 to 163, in
 * rows that start on Sunday. A day's cell is 122 plus the weekday of the first (Sunday is 0) plus
 * the day minus 1. The tests open a model at a fixed local moment, change it with step, move or
 * pickCell, and read back the month, the selection and the cells. A time zone is set first in each
 * test, because the moments are built in local time.
 */
#include "scheduler/dialogs/calendar_model.h"

#include "scheduler/resources/review_ids.h"
#include "tests/scheduler/engine/local_time_zone.h"

#include <gtest/gtest.h>

using namespace tarv::res;

namespace tarv::test {

namespace {

// The opening day only decides which day counts as today, since the model starts with day 1
// selected. The odd time of day, 14:25:07, lets a test notice if the time is lost. The caller's
// time zone must already be in force.
CalendarModel opened(int year, int month, int day = 10) {
    return CalendarModel(test::localMoment(year, month, day, 14, 25, 7));
}

// Cells before day 1: the weekday of the shown month's first.
int weekdayOfFirst(const CalendarModel& calendar) {
    int index = 0;
    // Empty cells hold 0, and the loop has no bound of its own: it ends because a shown month has
    // a day 1. For July 1995 it passes six empty cells and returns 6, Saturday.
    while (calendar.cells()[static_cast<std::size_t>(index)] == 0)
        ++index;
    return index;
}

int lastDayShown(const CalendarModel& calendar) {
    // Takes the highest number in the grid, which is the month's length as long as no days of
    // neighbouring months are shown. An empty grid would give 0.
    int last = 0;
    for (int day : calendar.cells())
        last = std::max(last, day);
    return last;
}

TEST(CalendarModel, AThirtyOneDayMonthFromSaturdayFillsSixRows) {
    test::ScopedTimeZone zone("UTC");
    CalendarModel calendar = opened(1995, 7); // 1 July 1995 was a Saturday
    EXPECT_EQ(calendar.header(), "July 1995");
    // Saturday is weekday 6, so day 1 falls in cell 122 + 6 = 128.
    EXPECT_EQ(calendar.dayInCell(128), 1);
    EXPECT_EQ(calendar.dayInCell(129), 2);
    // 122 + 6 + 30 = 158, which is in the sixth row; a grid of five rows would end at cell 156.
    EXPECT_EQ(calendar.dayInCell(158), 31);
    for (int cell : {122, 127, 159, 163})
        EXPECT_EQ(calendar.dayInCell(cell), 0) << cell;
    // 121 and 164 lie just outside the grid. They must read as empty instead of indexing past
    // either end of the cells.
    EXPECT_EQ(calendar.dayInCell(121), 0);
    EXPECT_EQ(calendar.dayInCell(164), 0);
}

TEST(CalendarModel, OpeningShowsTheCurrentMonthWithDayOne) {
    test::ScopedTimeZone zone("UTC");
    CalendarModel calendar = opened(1995, 7, 14);
    EXPECT_EQ(calendar.month(), 7);
    EXPECT_EQ(calendar.year(), 1995);
    EXPECT_EQ(calendar.selectedDay(), 1);
    // The shown month is kept as a moment: the day is replaced by 1 and the time of day stays, so
    // 14 July 14:25:07 becomes 1 July 14:25:07.
    EXPECT_EQ(calendar.shownMonth(), test::localMoment(1995, 7, 1, 14, 25, 7));
}

TEST(CalendarModel, MonthsShowTheirLength) {
    test::ScopedTimeZone zone("UTC");
    struct Case {
        int year, month, length, firstCell;
    };
    // firstCell minus 122 is the weekday of the first: 124 for February 2000 means Tuesday, 122
    // for October 1995 means Sunday. February 2000 has 29 days because 2000 is divisible by 400,
    // the exception to the rule for century years.
    const Case cases[] = {
        {2000, 2, 29, 124},  {2001, 2, 28, 126}, {1996, 2, 29, 126}, {1995, 5, 31, 123},
        {1995, 10, 31, 122}, {1995, 6, 30, 126}, {1995, 9, 30, 127}, {1973, 1, 31, 123},
    };
    for (const Case& c : cases) {
        CalendarModel calendar = opened(c.year, c.month);
        EXPECT_EQ(lastDayShown(calendar), c.length) << c.year << "-" << c.month;
        EXPECT_EQ(calendar.dayInCell(c.firstCell), 1) << c.year << "-" << c.month;
    }
}

TEST(CalendarModel, StepsMoveByMonthAndYearWithinTheLimits) {
    test::ScopedTimeZone zone("UTC");
    struct Case {
        int year, month;
        CalendarStep step;
        bool moves;
        int toYear, toMonth;
    };
    // The limits look at the year shown before the step, not at the month reached. From December
    // 2037 a year step therefore arrives at December 2038, while January 2038 cannot go on even to
    // February. A refused step returns false and leaves year and month as they were.
    const Case cases[] = {
        {1995, 7, CalendarStep::NextMonth, true, 1995, 8},
        {1995, 1, CalendarStep::PreviousMonth, true, 1994, 12},
        {1995, 12, CalendarStep::NextMonth, true, 1996, 1},
        {1996, 2, CalendarStep::NextYear, true, 1997, 2},
        {1996, 2, CalendarStep::PreviousYear, true, 1995, 2},
        {1995, 12, CalendarStep::NextYear, true, 1996, 12},
        {1995, 1, CalendarStep::PreviousYear, true, 1994, 1},
        // The upper limit: moving is allowed while the shown year is before 2038.
        {2037, 12, CalendarStep::NextMonth, true, 2038, 1},
        {2037, 12, CalendarStep::NextYear, true, 2038, 12},
        {2038, 1, CalendarStep::NextMonth, false, 2038, 1},
        {2038, 1, CalendarStep::NextYear, false, 2038, 1},
        {2038, 1, CalendarStep::PreviousMonth, true, 2037, 12},
        // The lower limit: moving back is allowed while the shown year is after 1973.
        {1974, 1, CalendarStep::PreviousMonth, true, 1973, 12},
        {1974, 6, CalendarStep::PreviousYear, true, 1973, 6},
        {1973, 12, CalendarStep::PreviousMonth, false, 1973, 12},
        {1973, 6, CalendarStep::PreviousYear, false, 1973, 6},
        {1973, 12, CalendarStep::NextMonth, true, 1974, 1},
    };
    for (const Case& c : cases) {
        CalendarModel calendar = opened(c.year, c.month);
        EXPECT_EQ(calendar.step(c.step), c.moves) << c.year << "-" << c.month;
        EXPECT_EQ(calendar.year(), c.toYear) << c.year << "-" << c.month;
        EXPECT_EQ(calendar.month(), c.toMonth) << c.year << "-" << c.month;
    }
}

TEST(CalendarModel, StepsThroughSummerTimeChangesKeepTheFirstOfTheMonth) {
    test::ScopedTimeZone zone("America/New_York");
    // Opened just after midnight: stepping in seconds would land on the wrong day once the
    // clocks go back.
    CalendarModel calendar(test::localMoment(1995, 1, 20, 0, 30));
    // Eleven steps take January to December across both clock changes. October 1995 has 745 hours
    // in New York, so adding 31 days of 24 hours to 1 October 0:30 would give 31 October 23:30 and
    // show October again.
    for (int month = 2; month <= 12; ++month) {
        ASSERT_TRUE(calendar.step(CalendarStep::NextMonth));
        EXPECT_EQ(calendar.month(), month);
        EXPECT_EQ(calendar.shownMonth(), test::localMoment(1995, month, 1, 0, 30));
    }
    EXPECT_EQ(calendar.dayInCell(122 + 5), 1); // 1 December 1995 was a Friday
}

TEST(CalendarModel, APickedDayLastsUntilTheMonthChanges) {
    test::ScopedTimeZone zone("UTC");
    CalendarModel calendar = opened(1995, 7);
    // Offset 20 less the six empty cells before the first, plus 1, gives day 15.
    EXPECT_TRUE(calendar.pickCell(IDC_CAL_FIRST_CELL + 20)); // 15 July
    EXPECT_EQ(calendar.selectedDay(), 15);
    // Picking an empty cell is refused and keeps the earlier selection. July 1995 has empty cells
    // at both ends of the grid, so both are tried.
    EXPECT_FALSE(calendar.pickCell(IDC_CAL_FIRST_CELL)); // empty cell
    EXPECT_FALSE(calendar.pickCell(IDC_CAL_LAST_CELL));
    EXPECT_EQ(calendar.selectedDay(), 15);
    ASSERT_TRUE(calendar.step(CalendarStep::NextMonth));
    // A step goes back to day 1 and does not carry the 15th into August, unlike move, which keeps
    // the day where it can.
    EXPECT_EQ(calendar.selectedDay(), 1);
    EXPECT_EQ(calendar.month(), 8);
    // A refused step leaves the pick alone.
    CalendarModel last = opened(2038, 1);
    // January 2038 starts at offset 5, so offset 10 is day 10 - 5 + 1 = 6.
    ASSERT_TRUE(last.pickCell(IDC_CAL_FIRST_CELL + 10));
    EXPECT_FALSE(last.step(CalendarStep::NextYear));
    EXPECT_EQ(last.selectedDay(), 6); // 1 January 2038 is a Friday
}

TEST(CalendarModel, KeyboardMovesGoByDayWeekAndMonthWithinTheLimits) {
    test::ScopedTimeZone zone("UTC");
    struct Case {
        int year, month, day; // the month shown and the day selected in it
        CalendarMove move;
        bool moved;
        int toYear, toMonth, toDay;
    };
    using M = CalendarMove;
    // Day and week moves run on into the next or previous month: 28 July plus 7 is 35, less July's
    // 31 days gives 4 August. Month moves keep the day but cut it to the month's length, so 31
    // January 1996 becomes 29 February. In 2038 and 1973 a move that stays within the month is
    // still allowed; one that would leave it past the limit is refused, and the selection stays.
    const Case cases[] = {
        {1995, 7, 14, M::NextDay, true, 1995, 7, 15},
        {1995, 7, 14, M::PreviousWeek, true, 1995, 7, 7},
        {1995, 7, 31, M::NextDay, true, 1995, 8, 1},
        {1995, 7, 1, M::PreviousDay, true, 1995, 6, 30},
        {1995, 7, 28, M::NextWeek, true, 1995, 8, 4},
        {1995, 7, 3, M::PreviousWeek, true, 1995, 6, 26},
        {1995, 12, 31, M::NextDay, true, 1996, 1, 1},
        {1995, 7, 14, M::FirstDay, true, 1995, 7, 1},
        {1996, 2, 3, M::LastDay, true, 1996, 2, 29},
        {1995, 2, 3, M::LastDay, true, 1995, 2, 28},
        {1996, 1, 31, M::NextMonth, true, 1996, 2, 29},
        {1995, 3, 31, M::PreviousMonth, true, 1995, 2, 28},
        {1995, 1, 15, M::PreviousMonth, true, 1994, 12, 15},
        // The month buttons' limits: nothing beyond 2038 forward, nothing before 1973 back.
        {2037, 12, 31, M::NextDay, true, 2038, 1, 1},
        {2038, 1, 31, M::NextDay, false, 2038, 1, 31},
        {2038, 1, 20, M::NextMonth, false, 2038, 1, 20},
        {2038, 1, 20, M::NextWeek, true, 2038, 1, 27},
        {1974, 1, 1, M::PreviousDay, true, 1973, 12, 31},
        {1973, 5, 1, M::PreviousDay, false, 1973, 5, 1},
        {1973, 5, 10, M::PreviousMonth, false, 1973, 5, 10},
        {1973, 5, 10, M::PreviousWeek, true, 1973, 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day) +
                     " move " + std::to_string(static_cast<int>(c.move)));
        CalendarModel calendar = opened(c.year, c.month);
        // A new model has day 1 selected, so the starting day has to be picked through its cell.
        // For 14 July 1995 that is 122 + 6 + 14 - 1 = 141.
        ASSERT_TRUE(calendar.pickCell(IDC_CAL_FIRST_CELL + weekdayOfFirst(calendar) + c.day - 1));
        EXPECT_EQ(calendar.move(c.move), c.moved);
        EXPECT_EQ(calendar.year(), c.toYear);
        EXPECT_EQ(calendar.month(), c.toMonth);
        EXPECT_EQ(calendar.selectedDay(), c.toDay);
        // The selected cell has to be worked out from the month arrived at. 4 August 1995 is in
        // cell 122 + 2 + 3 = 127, because that August began on a Tuesday, whereas 28 July was in
        // cell 155.
        EXPECT_EQ(calendar.dayInCell(calendar.selectedCell()), c.toDay) << "the selected day has a cell";
    }
}

TEST(CalendarModel, TodaysCellOnlyInTodaysMonth) {
    test::ScopedTimeZone zone("UTC");
    CalendarModel calendar = opened(1995, 7, 14);
    EXPECT_EQ(calendar.dayInCell(calendar.todayCell()), 14);
    // Six empty cells and the 13 days before the 14th put today in cell 141.
    EXPECT_EQ(calendar.todayCell(), IDC_CAL_FIRST_CELL + 6 + 13);
    ASSERT_TRUE(calendar.step(CalendarStep::NextMonth));
    // 0 stands for no cell, so a caller has to check for it before marking today.
    EXPECT_EQ(calendar.todayCell(), 0) << "14 August is not today";
    // Today is remembered apart from the shown month: after leaving July and coming back, the 14th
    // is found again.
    ASSERT_TRUE(calendar.move(CalendarMove::PreviousMonth));
    EXPECT_EQ(calendar.dayInCell(calendar.todayCell()), 14);
}

} // namespace

} // namespace tarv::test
