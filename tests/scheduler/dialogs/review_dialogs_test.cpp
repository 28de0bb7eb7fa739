// The review, log viewer, calendar and special-functions dialogs on an offscreen display,
// driven by control number with scripted boxes and a recording printer.
#include "platform/core/fake/virtual_time.h"
#include "platform/ui/qt/qt_dialog.h"
#include "platform/ui/qt/qt_ui.h"
#include "platform/ui/scripted/recording_painter.h"
#include "platform/ui/scripted/scripted_ui.h"
#include "scheduler/dialogs/calendar_dlg.h"
#include "scheduler/dialogs/event_review_dlg.h"
#include "scheduler/dialogs/log_file_dlg.h"
#include "scheduler/dialogs/special_functions_dlg.h"
#include "scheduler/engine/recurrence.h"
#include "scheduler/resources/review_ids.h"
#include "tests/platform/ui/qt_test_app.h"
#include "tests/scheduler/engine/local_time_zone.h"
#include "tests/support/scratch_directory.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace tarv::res;

namespace tarv::test {

namespace {

// Caption expected on the log viewer's own notices, such as a missing log or a printer that can't
// be used. The question before clearing and the viewer window have captions of their own, so those
// tests spell them out.
constexpr const char* kAppCaption = "Tarvex Plus For Windows 1.05";

// Shared setup for the tests below. The dialogs get the scripted `boxes`, so message boxes are
// recorded and answered without a user, while their windows are real Qt ones that can be cast to
// `QtDialogWindow`. Member order matters, since members are built from top to bottom.
class DialogTest : public ::testing::Test {
  protected:
    // The members exist before this body runs, so the UTC zone is already in place when
    // `localMoment` turns the wall-clock time into the clock's value. Tests that need another
    // moment set the clock again before they build the dialog.
    DialogTest() {
        offscreenApp();
        // Wednesday 12 July 1995, 10:30.
        loop.clock().setNow(test::localMoment(1995, 7, 12, 10, 30));
    }

    // The returned reference stays good after later calls: the vector may move its `unique_ptr`s
    // as it grows, but the event itself stays at its place on the heap. That lets a test set flags
    // on the event after adding it.
    CEvent& addEvent(const std::string& title, StartFields start, const char* frequency) {
        auto event = std::make_unique<CEvent>();
        event->m_strTitle = title;
        BuildPattern(event->m_time, start, std::string_view(frequency));
        events.push_back(std::move(event));
        return *events.back();
    }

    // Written as bytes so that each "\r\n" reaches the file as it stands; the tests later compare
    // the file with the same string.
    void writeLog(const std::string& text) {
        test::writeBytes(logPath(), std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    std::string logPath() const { return directory.file("tarvex.log"); }
    static std::string records(int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "Event " + std::to_string(i) + "\r\ncommand " + std::to_string(i) +
                    "\r\n07/10/95\r\n09:00 AM\r\n";
        return text;
    }

    // Declared first so that it is built before the clock is set and is destroyed after the other
    // members.
    test::ScopedTimeZone zone{"UTC"};
    fake::VirtualEventLoop loop;
    ui::QtUi qt;
    // Takes the address of `qt`, so it has to be declared after it.
    ui::ScriptedUi boxes{&qt};
    ui::RecordingPrinter printer;
    ScratchDirectory directory;
    // Owns the events. The review list's item data holds their addresses, so the events must
    // outlive any reading of the list.
    std::vector<std::unique_ptr<CEvent>> events;
};

// Reads the titles through the item data, which holds the address of a `CEvent` as an integer. The
// items carry no text, because the dialog draws them itself, so `itemText` could not tell them
// apart.
std::vector<std::string> titlesShown(ui::DialogWindow& window) {
    std::vector<std::string> titles;
    for (int i = 0; i < window.itemCount(IDC_REVIEW_LIST); ++i) {
        titles.push_back(reinterpret_cast<const CEvent*>(window.itemData(IDC_REVIEW_LIST, i))->m_strTitle);
        EXPECT_EQ(window.itemText(IDC_REVIEW_LIST, i), "") << "owner-drawn items have no strings";
    }
    return titles;
}

// The events are added out of order on purpose. The expected lists run from the latest start to
// the earliest: 2 August, 13 July, 12 July, then the hourly event that began in 1990.
TEST_F(DialogTest, ReviewOpensOnAllAndRefillsForEachPeriod) {
    addEvent("Tomorrow", {1995, 7, 13, 9, 0, Meridiem::AM}, "Once");
    addEvent("Hourly", {1990, 1, 1, 9, 0, Meridiem::AM}, "Hourly");
    addEvent("Next month", {1995, 8, 2, 9, 0, Meridiem::AM}, "Once");
    addEvent("Now", {1995, 7, 12, 10, 15, Meridiem::AM}, "Once");
    CEventReviewDlg review(boxes, loop.clock(), events);
    ASSERT_TRUE(review.Create(0));
    ui::DialogWindow& w = *review.window();
    EXPECT_EQ(w.caption(), "Event Review");
    // Relies on the period buttons having consecutive numbers from hour to all, and checks that
    // just one of them is set.
    for (int id = IDC_REVIEW_HOUR; id <= IDC_REVIEW_ALL; ++id)
        EXPECT_EQ(w.isChecked(id), id == IDC_REVIEW_ALL) << id;
    EXPECT_EQ(titlesShown(w), (std::vector<std::string>{"Next month", "Tomorrow", "Now", "Hourly"}));

    // The periods follow the calendar, not a span from now. "Now" began at 10:15 and still counts
    // at 10:30, being in the same hour. "Tomorrow" is less than 24 hours away but is not in
    // today's list, and 2 August is only 21 days ahead but is not in the month's.
    const std::pair<int, std::vector<std::string>> clicks[] = {
        {IDC_REVIEW_HOUR, {"Now", "Hourly"}},
        {IDC_REVIEW_TODAY, {"Now", "Hourly"}},
        {IDC_REVIEW_WEEK, {"Tomorrow", "Now", "Hourly"}},
        {IDC_REVIEW_MONTH, {"Tomorrow", "Now", "Hourly"}},
        {IDC_REVIEW_ALL, {"Next month", "Tomorrow", "Now", "Hourly"}},
    };
    for (const auto& [id, titles] : clicks) {
        w.click(id);
        EXPECT_EQ(titlesShown(w), titles) << id;
    }
    // The same button again refills on the new now: the hour has moved on.
    w.click(IDC_REVIEW_HOUR);
    // At 11:00 the event of 10:15 belongs to the hour before and drops out, while the hourly one
    // occurs again. The button is already set, so the refill has to come from the click and not
    // from a change of its state.
    loop.clock().setNow(test::localMoment(1995, 7, 12, 11, 0));
    w.click(IDC_REVIEW_HOUR);
    EXPECT_EQ(titlesShown(w), (std::vector<std::string>{"Hourly"}));
}

// Moving through a radio group with the keys changes the period without a mouse click, and the
// list has to follow that too. Each step up narrows the period, so one event leaves the list at a
// time: first August, then 25 July, then 13 July.
TEST_F(DialogTest, ReviewRefillsWhenTheArrowKeysMoveThePeriod) {
    addEvent("Next month", {1995, 8, 2, 9, 0, Meridiem::AM}, "Once");
    addEvent("Now", {1995, 7, 12, 10, 15, Meridiem::AM}, "Once");
    addEvent("Tomorrow", {1995, 7, 13, 9, 0, Meridiem::AM}, "Once");
    addEvent("Later this month", {1995, 7, 25, 9, 0, Meridiem::AM}, "Once");
    CEventReviewDlg review(boxes, loop.clock(), events);
    ASSERT_TRUE(review.Create(0));
    ui::DialogWindow& w = *review.window();
    w.show(ui::ShowCommand::Normal);
    auto* qtWindow = dynamic_cast<ui::QtDialogWindow*>(&w);
    ASSERT_NE(qtWindow, nullptr);
    // Qt reports a focus widget only for an active window, so the window is shown and activated,
    // and the pending events are handled, before the first key is sent.
    qtWindow->widget()->activateWindow();
    QCoreApplication::processEvents();
    const std::pair<int, std::vector<std::string>> moves[] = {
        {IDC_REVIEW_MONTH, {"Later this month", "Tomorrow", "Now"}},
        {IDC_REVIEW_WEEK, {"Tomorrow", "Now"}},
        {IDC_REVIEW_TODAY, {"Now"}},
    };
    w.setFocus(IDC_REVIEW_ALL);
    for (const auto& [id, titles] : moves) {
        // Looked up again on each pass, because the key before has moved the focus to the next
        // button.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // `sendEvent` delivers at once and doesn't take ownership, so the event can live on the
        // stack.
        QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
        QApplication::sendEvent(focused, &up);
        EXPECT_TRUE(w.isChecked(id)) << id;
        EXPECT_EQ(titlesShown(w), titles) << id;
    }
}

// Calls the handler directly with a recording painter, so the positions can be checked without
// fonts or pixels. The item starts at x 10 rather than 0, which shows that the columns are
// measured from the item's left edge.
TEST_F(DialogTest, ReviewDrawsFiveTextsAndNothingElse) {
    CEvent& event = addEvent("Backup", {1995, 7, 10, 9, 5, Meridiem::PM}, "Bi-Weekly");
    event.m_bDisabled = 1;
    event.m_bWarning = 1;
    CEventReviewDlg review(boxes, loop.clock(), events);
    ASSERT_TRUE(review.Create(0));
    ui::RecordingPainter painter({10, 40, 390, 13});
    review.onDrawItem({IDC_REVIEW_LIST, 0, review.window()->itemData(IDC_REVIEW_LIST, 0), {10, 40, 390, 13}},
                      painter);
    ASSERT_EQ(painter.texts().size(), 5u);
    // With the left edge at 10, the columns lie at offsets 0, 135, 204, 295 and 365; the flags,
    // for example, land at 10 + 365 = 375. The "d" stands for the disabled event and the "w" for
    // its warning. The blanks in the texts are part of what is drawn.
    const std::pair<int, const char*> expected[] = {
        {10, " Backup"}, {145, " 07/10/95"}, {214, "09:05 PM "}, {305, "Bi-Weekly"}, {375, "dw"}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(painter.texts()[i].x, expected[i].first);
        EXPECT_EQ(painter.texts()[i].y, 40);
        EXPECT_EQ(painter.texts()[i].text, expected[i].second);
    }
    // Index -1 means there is no item, and its data is 0. The handler has to leave before it reads
    // that data as the address of an event.
    ui::RecordingPainter none;
    review.onDrawItem({IDC_REVIEW_LIST, -1, 0, {0, 0, 400, 13}}, none);
    EXPECT_TRUE(none.texts().empty());
}

// Whether any pixel of the columns [x0, x1) in the image is dark.
bool inkBetween(const QImage& image, int x0, int x1, int height) {
    // Both limits are also held to the image size, so a caller may pass a range that is too wide.
    // Columns that lie wholly outside the image count as having no ink.
    for (int x = x0; x < x1 && x < image.width(); ++x) {
        for (int y = 0; y < height && y < image.height(); ++y) {
            // Half of the grey scale from 0 to 255, so a light background and the pale edges of
            // smoothed letters are not taken for ink.
            if (qGray(image.pixel(x, y)) < 128)
                return true;
        }
    }
    return false;
}

// Checks the real pixels of the Qt list, where the view could add things of its own, such as a
// highlight, that a recording painter never sees.
TEST_F(DialogTest, TheQtListPaintsOnlyWhatTheHandlerDrawsAcrossItsWholeWidth) {
    CEvent& event = addEvent("Backup", {1995, 7, 10, 9, 5, Meridiem::PM}, "Bi-Weekly");
    event.m_bDisabled = 1;
    event.m_bWarning = 1;
    CEventReviewDlg review(boxes, loop.clock(), events);
    ASSERT_TRUE(review.Create(0));
    review.window()->show(ui::ShowCommand::Normal);
    QCoreApplication::processEvents();
    auto* qtWindow = dynamic_cast<ui::QtDialogWindow*>(review.window());
    ASSERT_NE(qtWindow, nullptr);
    auto* view = qobject_cast<QAbstractItemView*>(qtWindow->control(IDC_REVIEW_LIST));
    ASSERT_NE(view, nullptr);
    // Taken from the view itself, because the height of a row on screen depends on how Qt lays it
    // out. The check that it is above 0 keeps the scans below from passing on an empty strip.
    int rowHeight = view->visualRect(view->model()->index(0, 0)).height();
    ASSERT_GT(rowHeight, 0);
    // Grabs the viewport only, so the list's frame and scroll bars don't count as ink.
    QImage unselected = view->viewport()->grab().toImage();
    // The flags at 365 are inside the list, and nothing is drawn before the title's blank.
    EXPECT_TRUE(inkBetween(unselected, 365, 395, rowHeight));
    EXPECT_FALSE(inkBetween(unselected, 0, 2, rowHeight));
    // What is left of the picture under the single row. Ink here would mean that something is
    // painted where there is no item.
    QImage belowTheRow = unselected.copy(0, rowHeight, unselected.width(), unselected.height() - rowHeight);
    EXPECT_FALSE(inkBetween(belowTheRow, 0, belowTheRow.width(), belowTheRow.height()))
        << "one row, one item";
    // No highlight for the selected item.
    review.window()->setCurrentIndex(IDC_REVIEW_LIST, 0);
    QCoreApplication::processEvents();
    // Compares the whole picture, so a highlight, a focus frame or a changed text colour would
    // each make it fail.
    EXPECT_EQ(view->viewport()->grab().toImage(), unselected);
}

// Sixty entries are more than the list can show at once. `isVisible` is true only for a widget
// whose window is shown, so the window is shown and its events handled before the scroll bars are
// asked.
TEST_F(DialogTest, ALongLogScrollsDownButNeverSideways) {
    writeLog(records(60));
    CLogFileDlg log(boxes, &printer, loop.clock(), logPath());
    ASSERT_TRUE(log.Create(0));
    log.window()->show(ui::ShowCommand::Normal);
    QCoreApplication::processEvents();
    auto* view = qobject_cast<QAbstractScrollArea*>(
        dynamic_cast<ui::QtDialogWindow*>(log.window())->control(IDC_LOG_LIST));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->verticalScrollBar()->isVisible());
    // A sideways bar would cover the last row and scroll the items off their columns.
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
}

TEST_F(DialogTest, ReviewAndLogOpenRightAndBelowTheCentreAndCloseWithEitherKey) {
    writeLog(records(1));
    // Measures the distance from the centre by centring the window afterwards and subtracting, so
    // the result doesn't depend on the size of the screen or of the window. The window stays
    // centred, so it is used once for each dialog.
    auto offsetFromCentre = [](ui::DialogWindow& w) {
        ui::Rect placed = w.frame();
        w.centerOverOwner();
        ui::Rect centred = w.frame();
        return std::make_pair(placed.x - centred.x, placed.y - centred.y);
    };
    CEventReviewDlg placedReview(boxes, loop.clock(), events);
    ASSERT_TRUE(placedReview.Create(0));
    EXPECT_EQ(offsetFromCentre(*placedReview.window()), std::make_pair(55, 45));
    CLogFileDlg placedLog(boxes, &printer, loop.clock(), logPath());
    ASSERT_TRUE(placedLog.Create(0));
    EXPECT_EQ(offsetFromCentre(*placedLog.window()), std::make_pair(55, 45));

    for (int code : {ui::IDOK, ui::IDCANCEL}) {
        CEventReviewDlg review(boxes, loop.clock(), events);
        CLogFileDlg log(boxes, &printer, loop.clock(), logPath());
        auto close = [code](ui::DialogWindow& w) {
            w.click(code);
            return -1;
        };
        // The answer has to be queued before `DoModal`, which runs it while the dialog is open.
        // The click has already ended the dialog, and the returned -1 leaves that result alone:
        // `DoModal` gives the code of the button.
        boxes.answerModal(close);
        EXPECT_EQ(review.DoModal(0), code);
        boxes.answerModal(close);
        EXPECT_EQ(log.DoModal(0), code);
    }
    EXPECT_EQ(boxes.modalCaptions().back(), "Tarvex Plus Logfile");
}

// Closing from outside presses no button, yet the caller must get an answer it can treat as a
// refusal. `close()` delivers its event at once, so the window must already have ended when the
// next line looks.
TEST_F(DialogTest, TheWindowManagersCloseIsCancel) {
    writeLog(records(1));
    auto closedByTheWindowManager = [](ui::DialogWindow& w) {
        // As the title bar's button or Alt+F4 would: a close event to the widget.
        dynamic_cast<ui::QtDialogWindow&>(w).widget()->close();
        EXPECT_TRUE(w.isEnded()) << w.caption();
        return -1;
    };
    CEventReviewDlg review(boxes, loop.clock(), events);
    CLogFileDlg log(boxes, &printer, loop.clock(), logPath());
    CCalendarDlg calendar(boxes, loop.clock().now());
    CSpecialFunctionsDlg special(boxes, ":Exit Windows");
    boxes.answerModal(closedByTheWindowManager);
    EXPECT_EQ(review.DoModal(0), ui::IDCANCEL);
    boxes.answerModal(closedByTheWindowManager);
    EXPECT_EQ(log.DoModal(0), ui::IDCANCEL);
    boxes.answerModal(closedByTheWindowManager);
    EXPECT_EQ(calendar.DoModal(0), ui::IDCANCEL);
    boxes.answerModal(closedByTheWindowManager);
    EXPECT_EQ(special.DoModal(0), ui::IDCANCEL);
}

TEST_F(DialogTest, LogListsOneItemPerEntryFramedByLineLength) {
    writeLog(std::string(399, 'T') + "\r\nfirst\r\n07/10/95\r\n09:00 AM\r\n" + records(1));
    CLogFileDlg log(boxes, &printer, loop.clock(), logPath());
    ASSERT_TRUE(log.Create(0));
    ui::DialogWindow& w = *log.window();
    EXPECT_EQ(w.caption(), "Tarvex Plus Logfile");
    ASSERT_EQ(w.itemCount(IDC_LOG_LIST), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w.itemData(IDC_LOG_LIST, i), 4 * i);
    EXPECT_EQ(log.lines().lines[1], "T");
    EXPECT_EQ(log.lines().lines[4], "09:00 AM");
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(DialogTest, LogDrawsFourColumnsEachClippedAtTheNext) {
    writeLog(records(2));
    CLogFileDlg log(boxes, &printer, loop.clock(), logPath());
    ASSERT_TRUE(log.Create(0));
    ui::Rect item{3, 26, 477, 13};
    ui::RecordingPainter painter(item);
    log.onDrawItem({IDC_LOG_LIST, 1, 4, item}, painter);
    ASSERT_EQ(painter.texts().size(), 4u);
    struct Column {
        int x;
        int clipRight;
        const char* text;
    };
    // Texts start 5 to the right of their column, the first at 3 + 5 = 8. Each is cut 5 before the
    // next text begins, as in 138 - 5 = 133, and the last at the item's right edge, 3 + 477 = 480.
    // The clip starts at the item's left edge for each column.
    const Column columns[] = {
        {8, 133, "Event 1"}, {138, 329, "command 1"}, {334, 398, "07/10/95"}, {403, 480, "09:00 AM"}};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& drawn = painter.texts()[i];
        EXPECT_EQ(drawn.x, columns[i].x);
        EXPECT_EQ(drawn.y, 26);
        EXPECT_EQ(drawn.text, columns[i].text);
        EXPECT_EQ(drawn.clip.right(), columns[i].clipRight);
        EXPECT_EQ(drawn.clip.x, 3);
        EXPECT_EQ(drawn.clip.y, 26);
        EXPECT_EQ(drawn.clip.bottom(), 39);
    }
}

// No modal answer is queued here, because the dialog has to end by itself while it opens;
// `DoModal` then returns 0 and not a button's code.
TEST_F(DialogTest, ALogThatCannotBeShownEndsTheViewerWithItsMessage) {
    struct Case {
        const char* what;
        std::string content;
        bool create;
        const char* message;
    };
    // The second case is one byte over the limit, the smallest size that must be turned down.
    const Case cases[] = {
        {"missing", "", false, "Tarvex.log file is empty."},
        {"too large", std::string(kLogDisplayLimit + 1, 'x'), true, "Tarvex.log file to large to dislpay."},
    };
    for (const Case& c : cases) {
        // Clears away what an earlier case left. Removing a file that isn't there merely fails,
        // and the result is ignored.
        std::remove(logPath().c_str());
        if (c.create)
            writeLog(c.content);
        boxes.clearBoxes();
        CLogFileDlg log(boxes, &printer, loop.clock(), logPath());
        EXPECT_EQ(log.DoModal(0), 0) << c.what;
        ASSERT_EQ(boxes.boxes().size(), 1u) << c.what;
        const ui::MessageBox& box = boxes.boxes()[0];
        EXPECT_EQ(box.text, c.message);
        EXPECT_EQ(box.caption, kAppCaption);
        EXPECT_EQ(box.icon(), ui::BoxIcon::Stop);
        EXPECT_EQ(box.buttons(), ui::BoxButtons::Ok);
    }
    // An empty file is an empty list, without a word.
    writeLog("");
    boxes.clearBoxes();
    CLogFileDlg empty(boxes, &printer, loop.clock(), logPath());
    ASSERT_TRUE(empty.Create(0));
    EXPECT_EQ(empty.window()->itemCount(IDC_LOG_LIST), 0);
    EXPECT_FALSE(empty.window()->isEnded());
    EXPECT_TRUE(boxes.boxes().empty());
}

// Both ways of declining must leave the file and the list as they were; only Yes empties them, and
// both together.
TEST_F(DialogTest, ClearLogfileAsksThenEmptiesFileAndList) {
    writeLog(records(3));
    CLogFileDlg log(boxes, &printer, loop.clock(), logPath());
    ASSERT_TRUE(log.Create(0));
    ui::DialogWindow& w = *log.window();
    for (int answer : {ui::IDNO, ui::IDCANCEL}) {
        // Queued before the click, since the question is asked and answered inside it.
        boxes.answerBox(answer);
        w.click(IDC_LOG_CLEAR);
        EXPECT_EQ(w.itemCount(IDC_LOG_LIST), 3);
        EXPECT_EQ(test::readText(logPath()), records(3));
    }
    boxes.answerBox(ui::IDYES);
    w.click(IDC_LOG_CLEAR);
    EXPECT_EQ(w.itemCount(IDC_LOG_LIST), 0);
    EXPECT_TRUE(log.lines().lines.empty());
    EXPECT_EQ(test::readText(logPath()), "");
    // One question for each of the three clicks. A clear that succeeds adds no message of its own.
    ASSERT_EQ(boxes.boxes().size(), 3u);
    for (const ui::MessageBox& box : boxes.boxes()) {
        EXPECT_EQ(box.text, "Are you sure you want\nto delete the log file.");
        EXPECT_EQ(box.caption, "Tarvex Logfile");
        EXPECT_EQ(box.buttons(), ui::BoxButtons::YesNoCancel);
        EXPECT_EQ(box.icon(), ui::BoxIcon::Question);
    }
    // Printing the cleared log gives one page of headings.
    w.click(IDC_LOG_PRINT);
    ASSERT_EQ(printer.jobs().size(), 1u);
    ASSERT_EQ(printer.jobs()[0].pages.size(), 1u);
    // Ten texts are the headings of a page; each row would add four more.
    EXPECT_EQ(printer.jobs()[0].pages[0].texts().size(), 10u);
}

// The log sits in a folder of its own so that the folder can be taken away after loading. Without
// it the file can't be opened or created again, so the clear must fail. The list still shows what
// was read before.
TEST_F(DialogTest, AFailedClearSaysWhyAndKeepsTheList) {
    std::string folder = directory.file("gone");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::string path = folder + "/tarvex.log";
    std::string text = records(2);
    test::writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    CLogFileDlg log(boxes, &printer, loop.clock(), path);
    ASSERT_TRUE(log.Create(0));
    std::filesystem::remove_all(folder);
    boxes.answerBox(ui::IDYES);
    log.window()->click(IDC_LOG_CLEAR);
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[1].icon(), ui::BoxIcon::Stop);
    EXPECT_NE(boxes.boxes()[1].text.find("tarvex.log"), std::string::npos) << boxes.boxes()[1].text;
    EXPECT_EQ(log.window()->itemCount(IDC_LOG_LIST), 2);
}

TEST_F(DialogTest, PrintSendsPagesOfFiftyRowsUnderTheJobName) {
    struct Case {
        int entries;
        std::size_t pages;
        std::size_t lastPageRows;
    };
    // Fifty rows fill a page exactly and must not start a second, empty one; the 51st row does. An
    // empty log still prints one page, with headings only.
    const Case cases[] = {{0, 1, 0}, {50, 1, 50}, {51, 2, 1}};
    for (const Case& c : cases) {
        writeLog(records(c.entries));
        // A printer of 600 dpi with a page 4800 dots wide, which fixes the positions checked
        // below.
        ui::RecordingPrinter device(600, 4800);
        CLogFileDlg log(boxes, &device, loop.clock(), logPath());
        ASSERT_TRUE(log.Create(0));
        log.window()->click(IDC_LOG_PRINT);
        ASSERT_EQ(device.jobs().size(), 1u);
        const auto& job = device.jobs()[0];
        EXPECT_EQ(job.name, "Tarvex Plus Log");
        EXPECT_TRUE(job.ended);
        ASSERT_EQ(job.pages.size(), c.pages) << c.entries;
        // The headings are repeated on each page, so ten texts are taken off the last page before
        // the rest is divided by the four texts of a row. For 51 entries that leaves (14 - 10) / 4
        // = 1.
        EXPECT_EQ((job.pages.back().texts().size() - 10) / 4, c.lastPageRows) << c.entries;
        // Texts 0 to 9 are the headings, so the first row is 10 to 13, and text 13, the time, may
        // run to the page's right edge.
        const auto& first = job.pages[0].texts();
        EXPECT_EQ(first[0].text, "Tarvex Plus Event Log");
        EXPECT_EQ(first[1].text, "Wednesday, July 12, 1995");
        EXPECT_EQ(first[2].x, 102); // the first heading at 600 dpi
        if (c.entries > 0) {
            // A row's first text is cut where the second column's text starts.
            EXPECT_EQ(first[10].clip.right(), 1700);
            EXPECT_EQ(first[13].clip.right(), 4800);
        }
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

// Three viewers share `boxes` without clearing it, so the expected count grows from 1 to 3 and
// each new message is the last one.
TEST_F(DialogTest, PrintWithoutAPrinterSaysSoAndARefusedJobPrintsNothingButSaysWhy) {
    writeLog(records(2));
    ui::RecordingPrinter absent;
    absent.absent();
    CLogFileDlg log(boxes, &absent, loop.clock(), logPath());
    ASSERT_TRUE(log.Create(0));
    log.window()->click(IDC_LOG_PRINT);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Cannot find the printer device.");
    EXPECT_EQ(boxes.boxes()[0].caption, kAppCaption);
    EXPECT_EQ(boxes.boxes()[0].icon(), ui::BoxIcon::None);
    EXPECT_EQ(boxes.boxes()[0].buttons(), ui::BoxButtons::Ok);

    // A null printer has to be handled like an absent one: a message, and no call through the
    // pointer.
    CLogFileDlg unwired(boxes, nullptr, loop.clock(), logPath());
    ASSERT_TRUE(unwired.Create(0));
    unwired.window()->click(IDC_LOG_PRINT);
    EXPECT_EQ(boxes.boxes().size(), 2u);

    ui::RecordingPrinter refusing;
    refusing.refuseJobs();
    CLogFileDlg refused(boxes, &refusing, loop.clock(), logPath());
    ASSERT_TRUE(refused.Create(0));
    refused.window()->click(IDC_LOG_PRINT);
    // The refused job is recorded, but it has no pages and was never ended: the viewer must stop
    // as soon as the start fails.
    ASSERT_EQ(refusing.jobs().size(), 1u);
    EXPECT_TRUE(refusing.jobs()[0].pages.empty());
    EXPECT_FALSE(refusing.jobs()[0].ended);
    ASSERT_EQ(boxes.boxes().size(), 3u);
    EXPECT_EQ(boxes.boxes()[2].text, "The printer refused the print job.");
    EXPECT_EQ(boxes.boxes()[2].caption, kAppCaption);
    EXPECT_EQ(boxes.boxes()[2].icon(), ui::BoxIcon::Stop);
    EXPECT_EQ(boxes.boxes()[2].buttons(), ui::BoxButtons::Ok);
    EXPECT_FALSE(refused.window()->isEnded()) << "the viewer stays open";
}

// Here the refusal comes only after the pages were sent and the job was ended, so the viewer has
// to look at the outcome of the end as well as of the start.
TEST_F(DialogTest, AJobThePrintSystemDoesNotTakeAtTheEndIsReported) {
    writeLog(records(2));
    // Hides the fixture's printer of the same name, so the refusal is set on this one only.
    ui::RecordingPrinter printer;
    // The reason is given without a full stop; the viewer adds it, as the expected text below
    // shows.
    printer.refuseAtEnd("The printer refused the print job: the queue is stopped");
    CLogFileDlg log(boxes, &printer, loop.clock(), logPath());
    ASSERT_TRUE(log.Create(0));
    log.window()->click(IDC_LOG_PRINT);
    ASSERT_EQ(printer.jobs().size(), 1u);
    EXPECT_EQ(printer.jobs()[0].pages.size(), 1u);
    EXPECT_TRUE(printer.jobs()[0].ended);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "The printer refused the print job: the queue is stopped.");
    EXPECT_EQ(boxes.boxes()[0].caption, kAppCaption);
    EXPECT_EQ(boxes.boxes()[0].icon(), ui::BoxIcon::Stop);
    EXPECT_EQ(boxes.boxes()[0].buttons(), ui::BoxButtons::Ok);
    EXPECT_FALSE(log.window()->isEnded()) << "the viewer stays open";
    EXPECT_EQ(log.window()->itemCount(IDC_LOG_LIST), 2);
}

// The 14th is today, yet OK without a choice gives day 1: the calendar takes only the month and
// year from the moment it is handed.
TEST_F(DialogTest, CalendarShowsTheMonthAndOkAtOnceGivesDayOne) {
    loop.clock().setNow(test::localMoment(1995, 7, 14, 16, 0));
    CCalendarDlg calendar(boxes, loop.clock().now());
    boxes.answerModal([](ui::DialogWindow& w) {
        EXPECT_EQ(w.caption(), "Calendar");
        EXPECT_EQ(w.text(IDC_CAL_HEADER), "July 1995");
        // 1 July 1995 was a Saturday, the last column of a week that starts on Sunday, so cells
        // 122 to 127 stay empty before it. In this month day n is in cell 127 + n, which puts the
        // 31st in 158.
        EXPECT_EQ(w.text(128), "1");
        EXPECT_EQ(w.text(158), "31");
        for (int cell : {122, 127, 159, 163})
            EXPECT_EQ(w.text(cell), "") << cell;
        // The header is centred; the day cells are plain read-only edits.
        auto& qtWindow = dynamic_cast<ui::QtDialogWindow&>(w);
        for (int id = IDC_CAL_FIRST_CELL; id <= IDC_CAL_HEADER; ++id) {
            if (id > IDC_CAL_LAST_CELL && id < IDC_CAL_HEADER)
                continue;
            auto* edit = qobject_cast<QLineEdit*>(qtWindow.control(id));
            // Reported and skipped instead of asserted: a fatal gtest assertion needs a function
            // that returns void, and this lambda returns an int. Skipping also keeps the null
            // pointer from being used below.
            if (!edit) {
                ADD_FAILURE() << id << " is no edit";
                continue;
            }
            EXPECT_TRUE(edit->isReadOnly()) << id;
            // The mask drops the vertical bits, which Qt keeps in the same value.
            EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask,
                      id == IDC_CAL_HEADER ? Qt::AlignHCenter : Qt::AlignLeft)
                << id;
        }
        w.click(ui::IDOK);
        return -1;
    });
    EXPECT_EQ(calendar.DoModal(0), ui::IDOK);
    EXPECT_EQ(calendar.month(), 7);
    EXPECT_EQ(calendar.year(), 1995);
    EXPECT_EQ(calendar.day(), 1);
}

// Focus alone chooses a day. An empty cell has none to offer, so the choice before it stays, while
// a step to another month or year sets the day back to 1.
TEST_F(DialogTest, CalendarPicksTheFocusedDayAndResetsItOnAStep) {
    CCalendarDlg calendar(boxes, loop.clock().now());
    boxes.answerModal([&](ui::DialogWindow& w) {
        QCoreApplication::processEvents();
        w.setFocus(142); // 15 July
        QCoreApplication::processEvents();
        EXPECT_EQ(calendar.day(), 15);
        w.setFocus(122); // empty
        QCoreApplication::processEvents();
        EXPECT_EQ(calendar.day(), 15);
        w.click(IDC_CAL_NEXT_MONTH);
        EXPECT_EQ(w.text(IDC_CAL_HEADER), "August 1995");
        EXPECT_EQ(calendar.day(), 1);
        // 1 August 1995 was a Tuesday, in cell 124, so cell 145 is the 22nd. Choosing it first
        // makes the final day 1 prove that the step to 1994 reset it.
        w.setFocus(145); // 22 August
        QCoreApplication::processEvents();
        w.click(IDC_CAL_PREVIOUS_YEAR);
        EXPECT_EQ(w.text(IDC_CAL_HEADER), "August 1994");
        // Ends the dialog without a click; `DoModal` returns this code.
        return ui::IDOK;
    });
    EXPECT_EQ(calendar.DoModal(0), ui::IDOK);
    EXPECT_EQ(calendar.month(), 8);
    EXPECT_EQ(calendar.year(), 1994);
    EXPECT_EQ(calendar.day(), 1);
}

TEST_F(DialogTest, CalendarKeysMoveTheChosenDayAndTodayStandsOut) {
    loop.clock().setNow(test::localMoment(1995, 7, 14, 16, 0));
    CCalendarDlg calendar(boxes, loop.clock().now());
    boxes.answerModal([&](ui::DialogWindow& w) {
        auto& qtWindow = dynamic_cast<ui::QtDialogWindow&>(w);
        // Bold marks today, not the chosen day, which is still the 1st at this point.
        for (int cell = IDC_CAL_FIRST_CELL; cell <= IDC_CAL_LAST_CELL; ++cell)
            EXPECT_EQ(qtWindow.control(cell)->font().bold(), w.text(cell) == "14") << cell;
        // The keys reach the focused cell as the user presses them.
        auto press = [&](Qt::Key key) {
            QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
            // Goes to whichever cell has the focus at that moment, as the keys before have moved
            // it.
            QApplication::sendEvent(QApplication::focusWidget(), &event);
            QCoreApplication::processEvents();
        };
        QCoreApplication::processEvents();
        EXPECT_EQ(w.focusedControl(), 128) << "the chosen day, 1 July, has the focus";
        // Right goes one day on and Down one week: 1, 2, 9, 16. Day 16 is in cell 127 + 16 = 143,
        // so the focus has followed the choice.
        press(Qt::Key_Right);
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        EXPECT_EQ(calendar.day(), 16);
        EXPECT_EQ(w.focusedControl(), 143);
        press(Qt::Key_End);
        EXPECT_EQ(calendar.day(), 31);
        // Going past the last day runs on into the next month, from 31 July to 1 August.
        press(Qt::Key_Right);
        EXPECT_EQ(w.text(IDC_CAL_HEADER), "August 1995");
        EXPECT_EQ(calendar.day(), 1);
        EXPECT_FALSE(qtWindow.control(142)->font().bold()) << "today is not in August";
        // Page Down leads to 1 September, and a week up from there is 25 August, so Up crosses
        // into the month before with the right day.
        press(Qt::Key_PageDown);
        press(Qt::Key_Up);
        EXPECT_EQ(w.text(IDC_CAL_HEADER), "August 1995");
        EXPECT_EQ(calendar.day(), 25);
        press(Qt::Key_PageUp);
        press(Qt::Key_Home);
        EXPECT_EQ(w.text(IDC_CAL_HEADER), "July 1995");
        EXPECT_EQ(calendar.day(), 1);
        // The day before the 1st is the last of the month before, here 30 June.
        press(Qt::Key_Left);
        EXPECT_EQ(w.text(IDC_CAL_HEADER), "June 1995");
        EXPECT_EQ(calendar.day(), 30);
        return ui::IDOK;
    });
    EXPECT_EQ(calendar.DoModal(0), ui::IDOK);
    EXPECT_EQ(calendar.month(), 6);
    EXPECT_EQ(calendar.day(), 30);
}

// A step past either end leaves the month as it is. The starting month comes from the moment
// handed to the dialog, so each limit is tried directly, without clicking through the years.
TEST_F(DialogTest, CalendarButtonsStopAtTheLimits) {
    struct Case {
        int year, month, button;
        const char* header;
    };
    // January 2038 is the last month: December 2037 may still step into it, but nothing goes on
    // from there. At the other end the year 1973 is the limit for stepping back, so May 1973 stays
    // even for a single month, though December 1973 can be reached from January 1974.
    const Case cases[] = {
        {2037, 12, IDC_CAL_NEXT_MONTH, "January 2038"}, {2038, 1, IDC_CAL_NEXT_MONTH, "January 2038"},
        {2038, 1, IDC_CAL_NEXT_YEAR, "January 2038"},   {1974, 1, IDC_CAL_PREVIOUS_MONTH, "December 1973"},
        {1973, 5, IDC_CAL_PREVIOUS_MONTH, "May 1973"},  {1973, 5, IDC_CAL_PREVIOUS_YEAR, "May 1973"},
    };
    for (const Case& c : cases) {
        CCalendarDlg calendar(boxes, test::localMoment(c.year, c.month, 3, 8, 0));
        ASSERT_TRUE(calendar.Create(0));
        calendar.window()->click(c.button);
        EXPECT_EQ(calendar.window()->text(IDC_CAL_HEADER), c.header) << c.year << "-" << c.month;
    }
    CCalendarDlg cancelled(boxes, loop.clock().now());
    // With no answer queued, the scripted modal run ends as cancelled.
    EXPECT_EQ(cancelled.DoModal(0), ui::IDCANCEL);
}

TEST_F(DialogTest, SpecialFunctionsChecksTheHandedInCommandAndReturnsTheChosenOne) {
    struct Case {
        const char* command;
        int checked;
        // Above 0 it is the button to choose before OK; below 0 the dialog is cancelled.
        int click; // 0: OK as it opened
        int result;
        const char* chosen;
    };
    // An empty command falls back to the first choice, Restart Windows. The other rows open on the
    // command they were given, then keep it, change it or cancel.
    const Case cases[] = {
        {"", IDC_SPECIAL_RESTART_WINDOWS, 0, ui::IDOK, ":Restart Windows"},
        {":Exit Windows", IDC_SPECIAL_EXIT_WINDOWS, 0, ui::IDOK, ":Exit Windows"},
        {":Restart Computer", IDC_SPECIAL_RESTART_COMPUTER, IDC_SPECIAL_EXIT_WINDOWS, ui::IDOK,
         ":Exit Windows"},
        {":Exit Windows", IDC_SPECIAL_EXIT_WINDOWS, IDC_SPECIAL_RESTART_COMPUTER, ui::IDOK,
         ":Restart Computer"},
        {":Exit Windows", IDC_SPECIAL_EXIT_WINDOWS, -1, ui::IDCANCEL, ":Exit Windows"},
    };
    for (const Case& c : cases) {
        CSpecialFunctionsDlg special(boxes, c.command);
        // Holding `c` by reference is fine, because the answer runs inside `DoModal` within the
        // same pass of the loop.
        boxes.answerModal([&c](ui::DialogWindow& w) {
            EXPECT_EQ(w.caption(), "Special Functions");
            for (int id = IDC_SPECIAL_RESTART_WINDOWS; id <= IDC_SPECIAL_EXIT_WINDOWS; ++id)
                EXPECT_EQ(w.isChecked(id), id == c.checked) << c.command << " " << id;
            if (c.click > 0)
                w.click(c.click);
            w.click(c.click < 0 ? ui::IDCANCEL : ui::IDOK);
            return -1;
        });
        EXPECT_EQ(special.DoModal(0), c.result) << c.command;
        // After Cancel only the result code is compared, since the caller takes a command only on
        // OK.
        if (c.result == ui::IDOK) {
            EXPECT_EQ(special.command(), c.chosen) << c.command;
        }
    }
}

} // namespace

} // namespace tarv::test
