/*
 * Checks where each text of the printed event log lands, without a printer. Column positions come
 * from the resolution, and layoutLogPages turns framed log entries into pages of positioned texts.
 * Each page lists title, date and four pairs of heading and bar first, then four texts for each
 * entry. The tests read pages by these indexes, so a change in the order of the texts breaks them
 * even if the print looks the same.
 */
#include "scheduler/dialogs/log_print_layout.h"

#include "tests/scheduler/engine/local_time_zone.h"

#include <gtest/gtest.h>

namespace tarv::test {

namespace {

PrinterMetrics metricsAt(int dotsPerInch) {
    PrinterMetrics metrics;
    metrics.dotsPerInch = dotsPerInch;
    metrics.pageWidth = 8 * dotsPerInch;
    metrics.lineHeight = 50;
    metrics.textWidth = [](std::string_view text) { return static_cast<int>(text.size()) * 10; };
    return metrics;
}

// Numbers the entries from 0, so a test can tell by its text which entry landed in which row.
LogLines entries(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "Event " + std::to_string(i) + "\r\ncommand " + std::to_string(i) +
                "\r\n07/10/95\r\n09:00 AM\r\n";
    return frameLog(text);
}

// Gives the first text that matches, or null. The pointer leads into the page and is good only as
// long as the page lives.
const PrintedText* find(const PrintedPage& page, std::string_view text) {
    for (const PrintedText& printed : page) {
        if (printed.text == text)
            return &printed;
    }
    return nullptr;
}

TEST(LogPrintLayout, ColumnsScaleForResolutionsOtherThan300) {
    struct Case {
        int dotsPerInch;
        std::array<int, 4> columns;
    };
    // The positions for 300 dots are scaled by the resolution and rounded down: at 299 the third
    // is 1600 * 299 / 300 = 1594.67, which gives 1594. The first column's 1 becomes 0 below 300.
    const Case cases[] = {
        {299, {0, 797, 1594, 1893}},  {300, {1, 800, 1600, 1900}}, {301, {1, 802, 1605, 1906}},
        {600, {2, 1600, 3200, 3800}}, {150, {0, 400, 800, 950}},   {72, {0, 192, 384, 456}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(printColumns(c.dotsPerInch), c.columns) << c.dotsPerInch;
}

TEST(LogPrintLayout, FiftyEntriesFillAPageAndAtLeastOnePagePrints) {
    struct Case {
        int entries;
        std::vector<int> rowsPerPage;
    };
    // An empty log still gives one page, with headings and no rows. Exactly 50 entries must not
    // start a second page, while the 51st must.
    const Case cases[] = {{0, {0}},      {1, {1}},        {49, {49}},        {50, {50}},
                          {51, {50, 1}}, {100, {50, 50}}, {101, {50, 50, 1}}};
    for (const Case& c : cases) {
        auto pages = layoutLogPages(entries(c.entries), metricsAt(300), "Friday, July 14, 1995");
        std::vector<int> rows;
        // Ten texts are fixed and each entry adds four, so a full page of 210 texts counts as 50
        // rows.
        for (const PrintedPage& page : pages)
            rows.push_back(static_cast<int>(page.size() - 10) / 4); // title, date, 4 headings, 4 bars
        EXPECT_EQ(rows, c.rowsPerPage) << c.entries;
    }
}

TEST(LogPrintLayout, EveryPageHasTitleDateHeadingsAndBars) {
    // The macron takes two bytes in UTF-8, so the bars are built by repeating the string and their
    // lengths below count characters.
    const std::string macron = "\xC2\xAF";
    auto repeated = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += macron;
        return text;
    };
    auto pages = layoutLogPages(entries(51), metricsAt(300), "Friday, July 14, 1995");
    ASSERT_EQ(pages.size(), 2u);
    for (const PrintedPage& page : pages) {
        ASSERT_GE(page.size(), 10u);
        // Centred on 2400 pixels: (2400 - 210) / 2 and (2400 - 210) / 2.
        EXPECT_EQ(page[0].text, "Tarvex Plus Event Log");
        EXPECT_EQ(page[0].x, (2400 - 210) / 2);
        EXPECT_EQ(page[0].y, 150);
        EXPECT_EQ(page[1].text, "Friday, July 14, 1995");
        EXPECT_EQ(page[1].x, (2400 - 210) / 2);
        EXPECT_EQ(page[1].y, 200);
        // Each heading stands 100 to the right of its column: 1, 800, 1600 and 1900 become 101,
        // 900, 1700 and 2000.
        const std::pair<const char*, int> headings[] = {
            {"Event Title", 101}, {"Event Name", 900}, {"Date", 1700}, {"Time", 2000}};
        const int bars[] = {16, 24, 8, 8};
        // Headings and bars alternate after title and date, so "Date" with i = 2 is at index 6 and
        // its bar at 7.
        for (std::size_t i = 0; i < 4; ++i) {
            const PrintedText& heading = page[2 + 2 * i];
            const PrintedText& bar = page[3 + 2 * i];
            EXPECT_EQ(heading.text, headings[i].first);
            EXPECT_EQ(heading.x, headings[i].second);
            EXPECT_EQ(heading.y, 300);
            EXPECT_EQ(bar.text, repeated(bars[i]));
            EXPECT_EQ(bar.x, headings[i].second);
            EXPECT_EQ(bar.y, 350);
        }
    }
}

TEST(LogPrintLayout, RowsSitUnderTheHeadingsAndClipAtTheNextColumn) {
    struct Case {
        int dotsPerInch;
        std::array<int, 4> x;
        std::array<int, 4> clip;
    };
    // The inset of 100 does not grow with the resolution: at 600 dots the columns 2 and 1600 give
    // 102 and 1700. Each text is clipped where the next column's text starts, and the last at the
    // page width, 8 * 600 = 4800.
    const Case cases[] = {
        {300, {101, 900, 1700, 2000}, {900, 1700, 2000, 2400}},
        {600, {102, 1700, 3300, 3900}, {1700, 3300, 3900, 4800}},
    };
    for (const Case& c : cases) {
        auto pages = layoutLogPages(entries(50), metricsAt(c.dotsPerInch), "d");
        ASSERT_EQ(pages.size(), 1u);
        const char* firstRow[] = {"Event 0", "command 0", "07/10/95", "09:00 AM"};
        for (std::size_t column = 0; column < 4; ++column) {
            const PrintedText& text = pages[0][10 + column];
            EXPECT_EQ(text.text, firstRow[column]);
            EXPECT_EQ(text.x, c.x[column]) << c.dotsPerInch;
            EXPECT_EQ(text.y, 400);
            EXPECT_EQ(text.clipRight, c.clip[column]) << c.dotsPerInch;
        }
        const PrintedText* last = find(pages[0], "Event 49");
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->y, 57 * 50);
        EXPECT_EQ(pages[0][2].x, c.x[0]); // the headings move with the columns
    }
}

TEST(LogPrintLayout, ATitleWiderThanThePageStartsAtItsEdge) {
    PrinterMetrics metrics = metricsAt(300);
    // Centring 210 on 100 would give (100 - 210) / 2 = -55, left of the page, so the position is
    // held at 0.
    metrics.pageWidth = 100;
    auto pages = layoutLogPages(entries(0), metrics, "Friday, July 14, 1995");
    EXPECT_EQ(pages[0][0].x, 0);
    EXPECT_EQ(pages[0][1].x, 0);
}

TEST(LogPrintLayout, TheDateIsWrittenInFull) {
    // The date is written in local time, so the zone is fixed to keep the day the same on every
    // machine.
    test::ScopedTimeZone zone("UTC");
    EXPECT_EQ(printDateText(test::localMoment(1995, 7, 14, 9, 0)), "Friday, July 14, 1995");
    // One minute before midnight still belongs to the same day, and a day below 10 gets a leading
    // zero.
    EXPECT_EQ(printDateText(test::localMoment(2006, 1, 5, 23, 59)), "Thursday, January 05, 2006");
}

} // namespace

} // namespace tarv::test
