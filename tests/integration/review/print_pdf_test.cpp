// The log printed through the real Qt printer into PDF files, read back with poppler.
#include "platform/core/fake/virtual_time.h"
#include "platform/ui/qt/qt_printer.h"
#include "platform/ui/qt/qt_ui.h"
#include "platform/ui/scripted/scripted_ui.h"
#include "scheduler/dialogs/log_file_dlg.h"
#include "scheduler/resources/review_ids.h"
#include "tests/integration/review/pdf_pages.h"
#include "tests/platform/ui/qt_test_app.h"
#include "tests/scheduler/engine/local_time_zone.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tarv::test {

namespace {

// A count of 0 gives an empty text, which the case of a log without entries relies on.
std::string records(int count, const std::string& title = "Event") {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += title + " " + std::to_string(i) + "\r\ncommand " + std::to_string(i) +
                "\r\n07/10/95\r\n09:00 AM\r\n";
    return text;
}

// Each call of print() writes the log, builds a new printer and dialog and clicks the print
// button, so the cases of one test share only the clock, the directory and the list of boxes.
class PrintPdfTest : public ::testing::Test {
  protected:
    PrintPdfTest() {
        offscreenApp();
        loop.clock().setNow(test::localMoment(1995, 7, 14, 9, 0));
    }

    void writeLogOf(const std::string& logText) {
        test::writeBytes(directory.file("tarvex.log"),
                         std::vector<std::uint8_t>(logText.begin(), logText.end()));
    }

    // Prints the log text at the resolution; returns the PDF's path and the line height H.
    std::pair<std::string, int> print(const std::string& logText, int dotsPerInch) {
        std::string logPath = directory.file("tarvex.log");
        writeLogOf(logText);
        // The counter gives every print its own file, log1.pdf, log2.pdf and so on, so a case
        // cannot read the pages of an earlier one.
        std::string pdf = directory.file("log" + std::to_string(++m_printed) + ".pdf");
        ui::QtPrinter printer("pdf:" + pdf, dotsPerInch);
        // The height is in device dots. Pages are rendered at the same resolution, so one dot is
        // one pixel and multiples of this height find the text lines.
        int lineHeight = printer.openDefaultPrinter()->textHeight("Event Title");
        CLogFileDlg log(boxes, &printer, loop.clock(), logPath);
        // ASSERT_TRUE would not compile here, because it returns without a value.
        EXPECT_TRUE(log.Create(0));
        log.window()->click(res::IDC_LOG_PRINT);
        EXPECT_TRUE(boxes.boxes().empty());
        return {pdf, lineHeight};
    }

    test::ScopedTimeZone zone{"UTC"};
    fake::VirtualEventLoop loop;
    ui::QtUi qt;
    ui::ScriptedUi boxes{&qt};
    test::ScratchDirectory directory;
    int m_printed = 0;
};

// The texts of a band start at x: no ink just before it, ink within a glyph's side bearing after.
void expectTextStartsAt(const GreyPage& page, int x, int top, int bottom, int dotsPerInch, const char* what) {
    // At 300 dpi this is 10 pixels. For x = 101 the search covers 71 to 130, so ink that starts
    // too early is found and fails the first check, as does the -1 of an empty box.
    int bearing = dotsPerInch / 30;
    int first = page.firstInkColumn(x - 3 * bearing, top, x + 3 * bearing, bottom);
    EXPECT_GE(first, x) << what << " at " << x;
    EXPECT_LE(first, x + bearing) << what << " at " << x;
}

// The page is checked in bands one line height h tall: title in band 3, date in 4, headings in 6,
// the bar in 7 and the rows from 8 on. Row 50 is therefore in band 57.
TEST_F(PrintPdfTest, PagesHoldFiftyRowsUnderTitleDateAndHeadings) {
    struct Case {
        int dotsPerInch;
        int entries;
        int pages;
        std::array<int, 4> textColumns; // column position + 100
    };
    // The cases are an empty log, a full page, one entry more, and a full page at double
    // resolution. Only the column position scales, not the added 100: 900 at 300 dpi becomes (900
    // - 100) * 2 + 100 = 1700.
    const Case cases[] = {
        {300, 0, 1, {101, 900, 1700, 2000}},
        {300, 50, 1, {101, 900, 1700, 2000}},
        {300, 51, 2, {101, 900, 1700, 2000}},
        {600, 50, 1, {102, 1700, 3300, 3900}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dotsPerInch) + " dpi, " + std::to_string(c.entries) + " entries");
        auto [pdf, h] = print(records(c.entries), c.dotsPerInch);
        ASSERT_GT(h, 0);
        ASSERT_EQ(test::pdfPageCount(pdf), c.pages);
        for (int number = 1; number <= c.pages; ++number) {
            GreyPage page = test::renderPdfPage(pdf, number, c.dotsPerInch);
            ASSERT_GT(page.width, 0);
            // Title and date centred across the page.
            for (int band : {3, 4}) {
                int left = page.firstInkColumn(0, band * h, page.width, (band + 1) * h);
                int right = left;
                // firstInkColumn searches from the left only, so the right edge is found by
                // testing boxes one pixel wide from the far side.
                for (int x = page.width - 1; x > left; --x) {
                    if (page.hasInk(x, band * h, x + 1, (band + 1) * h)) {
                        right = x;
                        break;
                    }
                }
                ASSERT_GE(left, 0) << "band " << band;
                // The midpoint of the ink may be off the page's middle by 10 pixels at 300 dpi or
                // 20 at 600.
                EXPECT_NEAR((left + right) / 2, page.width / 2, c.dotsPerInch / 30) << "band " << band;
            }
            for (int x : c.textColumns) {
                expectTextStartsAt(page, x, 6 * h, 7 * h, c.dotsPerInch, "heading");
                EXPECT_TRUE(page.hasInk(x, 7 * h, x + c.dotsPerInch / 10, 8 * h)) << "bar under " << x;
            }
            // With 51 entries the second page has 51 - 50 = 1 row. With none the single page has
            // 0, and the check for blank paper then begins right under the bar.
            int rows = number < c.pages ? 50 : c.entries - 50 * (c.pages - 1);
            if (rows > 0) {
                for (int x : c.textColumns)
                    expectTextStartsAt(page, x, 8 * h, 9 * h, c.dotsPerInch, "first row");
                EXPECT_TRUE(page.hasInk(0, (7 + rows) * h, page.width, (8 + rows) * h)) << "last row";
            }
            EXPECT_FALSE(page.hasInk(0, (8 + rows) * h, page.width, page.height)) << "below the last row";
        }
    }
}

TEST_F(PrintPdfTest, AColumnIsCutWhereTheNextOneStarts) {
    // The 300 letters are far wider than the title column, and the command is left empty, so ink
    // in the command column can only be title text that was not cut.
    std::string log = std::string(300, 'W') + "\r\n\r\n07/10/95\r\n09:00 AM\r\n";
    auto [pdf, h] = print(log, 300);
    GreyPage page = test::renderPdfPage(pdf, 1, 300);
    ASSERT_GT(page.width, 0);
    // The command text starts at 900 at this resolution. The title must have ink in the 40 pixels
    // before that, and the space from 901 up to just short of the date at 1700 must be blank.
    EXPECT_TRUE(page.hasInk(860, 8 * h, 900, 9 * h)) << "the title runs up to the cut";
    // The pixel at the cut may be shaded by the glyph it cuts.
    EXPECT_FALSE(page.hasInk(901, 8 * h, 1695, 9 * h))
        << "and no further: ink at " << page.firstInkColumn(901, 8 * h, 1695, 9 * h);
    expectTextStartsAt(page, 1700, 8 * h, 9 * h, 300, "date");
}

TEST_F(PrintPdfTest, APdfSettingWithoutAPathIsNoPrinterAndAFileThatCannotBeMadeIsReported) {
    // The log itself is readable, so the message box can only be about the printer.
    writeLogOf(records(2));
    const std::string unwritable = directory.file("no-such-directory/log.pdf");
    struct Case {
        std::string setting;
        const char* message;
    };
    // A null message stands for the text built from the path in the loop.
    const Case cases[] = {
        {"pdf:", "Cannot find the printer device."},
        {"pdf:" + unwritable, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // Without this the second case would also count the box of the first.
        boxes.clearBoxes();
        ui::QtPrinter printer(c.setting);
        CLogFileDlg log(boxes, &printer, loop.clock(), directory.file("tarvex.log"));
        ASSERT_TRUE(log.Create(0));
        log.window()->click(res::IDC_LOG_PRINT);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        const std::string expected = c.message ? c.message : "Cannot write the file " + unwritable + ".";
        EXPECT_EQ(boxes.boxes()[0].text, expected);
        EXPECT_EQ(boxes.boxes()[0].caption, "Tarvex Plus For Windows 1.05");
    }
    // The failed print must not create the missing directory or leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(unwritable));
}

} // namespace

} // namespace tarv::test
