// The log printed through the real Qt printer to a CUPS queue of the test's own scheduler.
#include "platform/core/fake/virtual_time.h"
#include "platform/ui/qt/qt_printer.h"
#include "platform/ui/qt/qt_ui.h"
#include "platform/ui/scripted/scripted_ui.h"
#include "scheduler/dialogs/log_file_dlg.h"
#include "scheduler/dialogs/log_print_layout.h"
#include "scheduler/resources/review_ids.h"
#include "tests/integration/review/pdf_pages.h"
#include "tests/integration/review/private_cups.h"
#include "tests/platform/ui/qt_test_app.h"
#include "tests/scheduler/engine/local_time_zone.h"
#include "tests/support/shell_command.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>

namespace tarv::test {

namespace {

// Each record is four lines ending in CR LF: title, command, date and time. They differ only in
// the number, so record 7 is "Event 7" with "command 7".
std::string records(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "Event " + std::to_string(i) + "\r\ncommand " + std::to_string(i) +
                "\r\n07/10/95\r\n09:00 AM\r\n";
    return text;
}

// The printing system takes its time on a loaded machine.
constexpr auto kPrintDeadline = std::chrono::seconds(60);

// Members are built in the order they are declared, and the constructor body runs last. The log
// can therefore be written to logPath, inside a directory that already exists.
class CupsPrintTest : public ::testing::Test {
  protected:
    CupsPrintTest() {
        offscreenApp();
        loop.clock().setNow(test::localMoment(1995, 7, 14, 9, 0));
        // A page holds fifty rows, so 51 records are the smallest log that needs a second page.
        // The tests wait for a page count of 2 because of this number.
        std::string text = records(51);
        test::writeBytes(logPath, std::vector<std::uint8_t>(text.begin(), text.end()));
    }

    // One scheduler for the whole suite: the CUPS client library keeps the first server it
    // was pointed at for the rest of the process.
    static void SetUpTestSuite() { s_cups = new test::PrivateCups(); }
    // Deleting the object ends the scheduler process and clears CUPS_SERVER. Every fixture holds a
    // reference to it, so this can only happen after the last test.
    static void TearDownTestSuite() {
        delete s_cups;
        s_cups = nullptr;
    }
    // A skip raised in SetUp also keeps the test body from running, so no test talks to a
    // scheduler that did not start.
    void SetUp() override {
        if (!cups.running())
            GTEST_SKIP() << "no CUPS scheduler can run on this machine: " << cups.whyNot();
    }

    // An empty setting selects the default queue, and other text names a queue. A failed
    // ASSERT_TRUE leaves only this helper, not the test that called it.
    void printWith(const std::string& setting) {
        ui::QtPrinter printer(setting);
        CLogFileDlg log(boxes, &printer, loop.clock(), logPath);
        ASSERT_TRUE(log.Create(0));
        log.window()->click(res::IDC_LOG_PRINT);
    }

    // A missing file counts as 0 bytes. The size is used in failure messages alone, to tell an
    // absent output from an incomplete one.
    static std::size_t sizeOf(const std::string& path) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
    }

    test::ScopedTimeZone zone{"UTC"};
    static inline test::PrivateCups* s_cups = nullptr;
    // gtest calls SetUpTestSuite before it builds the first fixture, so the pointer is set by the
    // time it is dereferenced here.
    test::PrivateCups& cups = *s_cups;
    fake::VirtualEventLoop loop;
    ui::QtUi qt;
    ui::ScriptedUi boxes{&qt};
    test::ScratchDirectory directory;
    std::string logPath = directory.file("tarvex.log");
};

TEST_F(CupsPrintTest, TheDefaultQueueGetsTheJobAndPrintsBothPages) {
    std::string output = cups.file("out/default.pdf");
    ASSERT_TRUE(cups.addFileQueue("tarvtest", output, true));
    // The print columns depend on the device's own resolution, so it is asked of the printer here
    // and later scaled to the 300 dpi of the rendering.
    int deviceDpi = ui::QtPrinter("").openDefaultPrinter()->dotsPerInch();
    ASSERT_GT(deviceDpi, 0);
    printWith("");
    EXPECT_TRUE(boxes.boxes().empty());

    // The click only hands the job over, and the scheduler works on it in its own process, so each
    // later result is polled for.
    ASSERT_TRUE(test::waitFor(
        [&] {
            return test::runCommand("lpstat -W completed -o tarvtest").text.find("tarvtest-") !=
                   std::string::npos;
        },
        kPrintDeadline))
        << test::runCommand("lpstat -W all -o").text;
    ASSERT_TRUE(test::waitFor([&] { return cups.pageLog().find("Tarvex Plus Log") != std::string::npos; },
                              kPrintDeadline))
        << cups.pageLog();
    // pdfPageCount gives -1 while the file is absent or unreadable, which keeps the wait going
    // until the output is whole.
    ASSERT_TRUE(test::waitFor([&] { return test::pdfPageCount(output) == 2; }, kPrintDeadline))
        << sizeOf(output) << " bytes";

    test::GreyPage page = test::renderPdfPage(output, 1, 300);
    ASSERT_GT(page.width, 0);
    // Rendered at 300 dpi, the headings stand apart as the columns of the job's resolution do.
    int headingTop = page.height, headingBottom = 0;
    // The centred title and date have ink in the middle third, so the first row with ink only in
    // the left third is taken as the headings. The value page.height means none found yet, which
    // also keeps later rows from replacing the first match.
    for (int y = 0; y < page.height / 4; ++y) {
        if (page.hasInk(0, y, page.width / 3, y + 1) &&
            !page.hasInk(page.width / 3, y, 2 * page.width / 3, y + 1) && headingTop == page.height)
            headingTop = y;
    }
    ASSERT_LT(headingTop, page.height / 4) << "no heading line found";
    headingBottom = headingTop + 20;
    std::array<int, 4> columns = printColumns(deviceDpi);
    int first = page.firstInkColumn(0, headingTop, page.width, headingBottom);
    ASSERT_GE(first, 0);
    EXPECT_LT(first, page.width / 10);
    for (int column : columns) {
        // Measuring from the first heading's ink cancels the page margin. On a 600 dpi device, a
        // column 1598 dots right of the first is expected 1598 * 300 / 600 = 799 pixels right of
        // it.
        int expected = first + (column - columns[0]) * 300 / deviceDpi;
        int start = page.firstInkColumn(expected - 30, headingTop, expected + 30, headingBottom);
        // Glyphs differ in their side bearings by a few pixels.
        EXPECT_NEAR(start, expected, 8) << column << " at " << deviceDpi << " dpi";
    }
}

// The first queue is not made the default, so the job can reach its file only by name. The unknown
// name must give a message and not fall back to a default queue that another test may have set.
TEST_F(CupsPrintTest, ANamedQueueIsUsedAndAnUnknownNameIsNoPrinter) {
    std::string output = cups.file("out/named.pdf");
    ASSERT_TRUE(cups.addFileQueue("tarvnamed", output, false));
    printWith("tarvnamed");
    EXPECT_TRUE(boxes.boxes().empty());
    ASSERT_TRUE(test::waitFor([&] { return test::pdfPageCount(output) == 2; }, kPrintDeadline))
        << sizeOf(output) << " bytes";
    EXPECT_NE(test::runCommand("lpstat -W completed -o tarvnamed").text.find("tarvnamed-"),
              std::string::npos);

    printWith("nosuchprinter");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Cannot find the printer device.");
}

TEST_F(CupsPrintTest, AQueueThatDoesNotAcceptTheJobIsReportedAsAnError) {
    std::string output = cups.file("out/rejecting.pdf");
    ASSERT_TRUE(cups.addFileQueue("tarvrejecting", output, false));
    // The queue still exists after this, so the printer is found and the failure comes when the
    // job is handed over.
    test::CommandOutput rejected = test::runCommand("cupsreject tarvrejecting");
    ASSERT_EQ(rejected.status, 0) << rejected.text;
    printWith("tarvrejecting");
    ASSERT_EQ(boxes.boxes().size(), 1u) << "the job is not lost unnoticed";
    const ui::MessageBox& box = boxes.boxes()[0];
    EXPECT_EQ(box.text.rfind("The printer refused the print job", 0), 0u) << box.text;
    EXPECT_NE(box.text.find("not accepting jobs"), std::string::npos) << box.text;
    // One full stop must end the text, whether or not the reason taken into it brought its own.
    EXPECT_EQ(box.text.back(), '.');
    EXPECT_EQ(box.text.find(".."), std::string::npos) << box.text;
    EXPECT_EQ(box.caption, "Tarvex Plus For Windows 1.05");
    EXPECT_EQ(box.icon(), ui::BoxIcon::Stop);
    EXPECT_EQ(box.buttons(), ui::BoxButtons::Ok);

    // Once the queue takes jobs again the same print goes through without a word.
    ASSERT_EQ(test::runCommand("cupsaccept tarvrejecting").status, 0);
    // Boxes pile up across prints, so the refusal has to be cleared before an empty list can prove
    // success.
    boxes.clearBoxes();
    printWith("tarvrejecting");
    // gtest evaluates the streamed text only when the check fails, and then the list has a first
    // element to read.
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes()[0].text;
    EXPECT_TRUE(test::waitFor([&] { return test::pdfPageCount(output) == 2; }, kPrintDeadline));
}

} // namespace

} // namespace tarv::test
