/*
 * Places the log's texts on pages without touching a printer. Vertical positions are multiples of
 * the line height, and columns scale with the resolution. Each page repeats the title, date and
 * headings, then takes entries from where the page before it stopped.
 */
#include "scheduler/dialogs/log_print_layout.h"

#include "platform/core/clock.h"
#include "scheduler/dialogs/calendar_model.h"

#include <algorithm>
#include <cstdio>

namespace tarv {

namespace {

// Texts start this far right of their column, at any resolution.
constexpr int kColumnInset = 100;

constexpr std::array<std::string_view, 4> kHeadings = {"Event Title", "Event Name", "Date", "Time"};
// Lengths in macrons, one for each heading in the same order.
constexpr std::array<int, 4> kBarLengths = {16, 24, 8, 8};
// U+00AF MACRON, the bar drawn under each heading.
constexpr std::string_view kMacron = "\xC2\xAF";

std::string repeated(std::string_view piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

int centred(const PrinterMetrics& metrics, std::string_view text) {
    // With no measuring function the width counts as 0 and the text starts at the middle of the
    // page.
    int width = metrics.textWidth ? metrics.textWidth(text) : 0;
    // A text wider than the page starts at its left edge rather than far off it.
    return std::max(0, (metrics.pageWidth - width) / 2);
}

} // namespace

std::array<int, 4> printColumns(int dotsPerInch) {
    std::array<int, 4> columns = {1, 800, 1600, 1900};
    // The base positions are returned as they are, untouched by floating-point rounding.
    if (dotsPerInch == 300)
        return columns;
    const double scale = dotsPerInch * (1.0 / 300);
    // Fractions are cut off: at 203 dpi the columns become 0, 541, 1082 and 1285.
    for (int& column : columns)
        column = static_cast<int>(column * scale);
    return columns;
}

std::vector<PrintedPage> layoutLogPages(const LogLines& log, const PrinterMetrics& metrics,
                                        std::string_view dateText) {
    // A font without height would never fill a page.
    const int h = std::max(1, metrics.lineHeight);
    const std::array<int, 4> columns = printColumns(metrics.dotsPerInch);
    // A column is cut where the next one's text begins: at 300 dpi the first ends at 900, the
    // second column's 800 plus the inset. The last runs to the page's right edge.
    auto clipOf = [&](std::size_t column) {
        return column + 1 < columns.size() ? columns[column + 1] + kColumnInset : metrics.pageWidth;
    };

    std::vector<PrintedPage> pages;
    std::size_t next = 0;
    // The body runs before the test, so an empty log still gives one page with its headings.
    do {
        PrintedPage page;
        page.push_back({centred(metrics, kPrintTitle), 3 * h, 0, std::string(kPrintTitle)});
        page.push_back({centred(metrics, dateText), 4 * h, 0, std::string(dateText)});
        for (std::size_t column = 0; column < columns.size(); ++column) {
            int x = columns[column] + kColumnInset;
            page.push_back({x, 6 * h, 0, std::string(kHeadings[column])});
            page.push_back({x, 7 * h, 0, repeated(kMacron, kBarLengths[column])});
        }
        // Rows from 8 to 57 line heights make 50 entries a page, which kPrintRowsPerPage must
        // match. With 120 entries the pages hold 50, 50 and 20, as next carries over.
        for (int y = 8 * h; y < 58 * h && next < log.entryCount(); y += h, ++next) {
            std::vector<std::string_view> lines = log.entry(next);
            for (std::size_t column = 0; column < lines.size() && column < columns.size(); ++column)
                page.push_back(
                    {columns[column] + kColumnInset, y, clipOf(column), std::string(lines[column])});
        }
        pages.push_back(std::move(page));
    } while (next < log.entryCount());
    return pages;
}

std::string printDateText(std::time_t now) {
    // tm_mon counts from 0 and tm_year from 1900, hence the additions below.
    const std::tm fields = localTime(now);
    char day[8];
    std::snprintf(day, sizeof day, "%02d", fields.tm_mday);
    return std::string(englishWeekdayName(fields.tm_wday)) + ", " +
           std::string(englishMonthName(fields.tm_mon + 1)) + " " + day + ", " +
           std::to_string(fields.tm_year + 1900);
}

} // namespace tarv
