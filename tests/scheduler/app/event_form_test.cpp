#include "platform/ui/qt/qt_dialog.h"
#include "scheduler/engine/clock_tick.h"
#include "scheduler/engine/macro_flags.h"
#include "tests/scheduler/app/form_fixture.h"
#include "tests/support/scratch_directory.h"

#include <cstdio>

using namespace tarv::res;

namespace tarv::test {
using ui::IDNO;
using ui::IDYES;

namespace {
// The full caption also serves as the title of most message boxes, so the same constant is
// compared for both.
constexpr const char* kCaption = "Tarvex Plus For Windows 1.05";
}

TEST_F(FormTest, InitialisesInOrderAndStartsInTheNewEventState) {
    // A timing other than zero makes the form pass it on between the log-on and the reading of the
    // macro file; the next test shows the calls without one.
    theBaseData.m_nMacroTiming = 250;
    addEvent("Zeta", "z");
    addEvent("alpha", "a");
    start();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"RECORDERLOGON 16", "SETMACROTIMING 250",
                                                        "GETRECORDFILE 3 /data/tarvex.tvm"}));
    EXPECT_EQ(recorder.window, form->hwnd());
    EXPECT_EQ(theBaseData.m_nRecorderClient, 3);
    EXPECT_EQ(theBaseData.m_pMainForm, form.get());
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_FALSE(w().isEnded());

    std::vector<std::string> frequencies;
    for (int i = 0; i < w().itemCount(IDC_FREQUENCY); ++i)
        frequencies.push_back(w().itemText(IDC_FREQUENCY, i));
    EXPECT_EQ(frequencies, (std::vector<std::string>{"Once", "Hourly", "Daily", "Weekdays", "Weekends",
                                                     "Weekly", "Bi-Weekly", "Monthly", "Yearly"}));
    EXPECT_EQ(w().itemText(IDC_TITLE, 0), "alpha");
    // The list is sorted without regard to case, so alpha comes first although it was added
    // second. Its item data is therefore 1, its place in the event list, and that is what links an
    // item to its event.
    EXPECT_EQ(w().itemData(IDC_TITLE, 0), 1) << "each item keeps its event's list index";
    EXPECT_EQ(w().text(IDC_TITLE), "");
    EXPECT_EQ(w().currentIndex(IDC_TITLE), -1);
    EXPECT_EQ(w().text(IDC_FREQUENCY), "Once");
    EXPECT_EQ(w().focusedControl(), IDC_TITLE);
    // Month, day and hour are padded with blanks, two for a single digit, while the minute is
    // padded with a zero.
    EXPECT_EQ(w().text(IDC_MONTH), "  7");
    EXPECT_EQ(w().text(IDC_DAY), "10");
    EXPECT_EQ(w().text(IDC_YEAR), "1995");
    EXPECT_EQ(w().text(IDC_HOUR), "10");
    EXPECT_EQ(w().text(IDC_MINUTE), "00");
    EXPECT_TRUE(w().isChecked(IDC_AM));
    EXPECT_FALSE(w().isChecked(IDC_PM));
    EXPECT_EQ(w().caption(), kCaption);
}

TEST_F(FormTest, NoTimingCallWithoutTimingAndARefusedLogOnEndsTheForm) {
    // Client number 0 stands for a refused log-on, after which the form reports the error and ends
    // itself during start.
    recorder.client = 0;
    start();
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"RECORDERLOGON 16"})
        << "without a client nothing more is asked of the library";
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const ui::MessageBox& box = boxes.boxes()[0];
    EXPECT_EQ(box.text, "Cannot load tarvhook.dll.\nTarvex cannot run.");
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.icon(), ui::BoxIcon::Stop);
    EXPECT_EQ(box.buttons(), ui::BoxButtons::Ok);
    EXPECT_EQ(box.owner, form->hwnd());
    EXPECT_TRUE(w().isEnded());
    EXPECT_EQ(w().endCode(), 0);
    EXPECT_EQ(form->RunModal(), 0) << "the modal run ends as soon as it starts";
}

TEST_F(FormTest, AFailedSaveShowsItsTextAndTheFormGoesOn) {
    addEvent("Backup", "old-command");
    start();
    // The failure is set after start, so only the save caused by the delete meets it.
    saveResult = Error::withMessage("Could not open output file.\nData not saved.");
    selectTitle("Backup");
    // Only the delete question needs an answer; the box with the save error has just an OK button.
    boxes.answerBox(IDYES);
    w().click(IDC_DELETE);
    EXPECT_EQ(saves, 1);
    ASSERT_EQ(boxes.boxes().size(), 2u) << "the question, then what the save said";
    const ui::MessageBox& shown = boxes.boxes()[1];
    EXPECT_EQ(shown.text, "Could not open output file.\nData not saved.");
    EXPECT_EQ(shown.caption, kCaption);
    EXPECT_EQ(shown.style, ui::MB_OK | ui::MB_ICONSTOP);
    EXPECT_EQ(shown.owner, form->hwnd());
    EXPECT_FALSE(w().isEnded());
}

// A macro file that does not exist is a normal first start and gives no message; one that exists
// but cannot be read does. Messages come in the order event file, then macro file, and the
// unreadable macro file is kept under a second name.
TEST_F(FormTest, FilesUnreadAtStartAreReportedOnceTheFormIsUp) {
    ScratchDirectory data;
    struct Case {
        const char* what;
        Status eventFileLoad;
        bool macroFileThere;
        bool macroFileRead;
        std::vector<std::string> texts;
    } cases[] = {
        {"all read", {}, true, true, {}},
        {"first start: no macro file", {}, false, false, {}},
        {"damaged event file",
         Error::withMessage("The event file could not be read."),
         false,
         false,
         {"The event file could not be read."}},
        {"macro file there but unread", {}, true, false, {"The macro file could not be read."}},
        {"both",
         Error::withMessage("The event file could not be read."),
         true,
         false,
         {"The event file could not be read.", "The macro file could not be read."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        macroFilePath = data.file("tarvex.tvm");
        // A copy left by an earlier case would make the check for the damaged file pass without
        // the form having written it.
        std::remove((macroFilePath + ".damaged").c_str());
        if (c.macroFileThere)
            test::writeBytes(macroFilePath, {1, 2, 3});
        eventFileLoad = c.eventFileLoad;
        recorder.recordFileRead = c.macroFileRead ? Status{} : Error::withMessage("unread");
        boxes.clearBoxes();
        // Each case needs a fresh form and empty shared data, as the reports belong to the start
        // of the form.
        form.reset();
        theBaseData.clear();
        start();
        std::vector<std::string> shown;
        for (const ui::MessageBox& box : boxes.boxes()) {
            // Only the first line is compared, because the rest can hold the path of the scratch
            // directory, which is checked separately below.
            shown.push_back(box.text.substr(0, box.text.find('\n')));
            EXPECT_EQ(box.caption, kCaption);
            EXPECT_EQ(box.style, ui::MB_OK | ui::MB_ICONSTOP);
        }
        EXPECT_EQ(shown, c.texts);
        if (c.macroFileThere && !c.macroFileRead) {
            EXPECT_EQ(test::readBytes(macroFilePath + ".damaged"), (std::vector<std::uint8_t>{1, 2, 3}))
                << "the next save cannot replace the macros it holds";
            EXPECT_NE(boxes.boxes().back().text.find(macroFilePath + ".damaged"), std::string::npos);
        }
        std::remove(macroFilePath.c_str());
    }
}

// Titles are matched without regard to case, so saving "backup" finds "Backup" and replaces it in
// place, taking over the new spelling. The list keeps one event.
TEST_F(FormTest, SaveWithACaseDifferentTitleOverwritesAndRenames) {
    addEvent("Backup", "old-command");
    start();
    w().setText(IDC_TITLE, "backup");
    w().setText(IDC_EVENT, "tar czf /tmp/b.tgz /home");
    w().setText(IDC_MINUTE, "30");
    w().setCurrentIndex(IDC_FREQUENCY, 2); // Daily

    boxes.answerBox(IDNO);
    w().click(IDC_SAVE);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "This event already exists. Overwrite?");
    EXPECT_EQ(boxes.boxes()[0].caption, kCaption);
    EXPECT_EQ(boxes.boxes()[0].style, ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION);
    EXPECT_EQ(theBaseData.m_events[0]->m_strCommand, "old-command") << "No changes nothing";
    EXPECT_EQ(saves, 0);

    // The refused save left the fields as they were, so the same click asks again and this time
    // stores them.
    boxes.answerBox(IDYES);
    w().click(IDC_SAVE);
    ASSERT_EQ(theBaseData.m_events.size(), 1u);
    const CEvent& event = *theBaseData.m_events[0];
    EXPECT_EQ(event.m_strTitle, "backup");
    EXPECT_EQ(event.m_strCommand, "tar czf /tmp/b.tgz /home");
    EXPECT_EQ(event.m_time.m_nMinute, 30);
    // The stored frequency is not the list index: Daily is item 2 in the list but is kept as 1,
    // with every day bit set.
    EXPECT_EQ(event.m_time.m_nFrequency, 1);
    EXPECT_EQ(event.m_time.m_dwDays, 0xFFFFFFFFu);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(theBaseData.m_bModified, 1);
    EXPECT_EQ(w().itemText(IDC_TITLE, 0), "backup");
    EXPECT_EQ(w().currentIndex(IDC_TITLE), 0) << "the saved title is selected again";
    // Saving also puts the title on the clipboard.
    EXPECT_EQ(boxes.clipboardText(), "backup");
}

// Checking stops at the first bad field, so two wrong fields give one message and the focus goes
// to the field named in it. The day is checked only against 31 and not against the length of the
// month.
TEST_F(FormTest, SaveValidatesInOrderAndAcceptsDay31OfFebruary) {
    start();
    w().setText(IDC_TITLE, "Report");
    w().setText(IDC_MINUTE, "60");
    w().setText(IDC_MONTH, "13");
    w().click(IDC_SAVE);
    EXPECT_EQ(boxes.boxTexts(), (std::vector<std::string>{"Please enter an integer between 0 and 59."}))
        << "the minute comes before the month";
    EXPECT_EQ(boxes.boxes()[0].caption, kCaption);
    EXPECT_EQ(w().focusedControl(), IDC_MINUTE);
    EXPECT_TRUE(theBaseData.m_events.empty());

    boxes.clearBoxes();
    w().setText(IDC_MINUTE, "5");
    w().setText(IDC_MONTH, "2");
    w().setText(IDC_DAY, "31");
    w().setText(IDC_YEAR, "1995");
    w().click(IDC_SAVE);
    EXPECT_TRUE(boxes.boxes().empty());
    ASSERT_EQ(theBaseData.m_events.size(), 1u);
    const CEventTime& time = theBaseData.m_events[0]->m_time;
    EXPECT_EQ(time.m_nMonth, 2);
    EXPECT_EQ(time.m_nDay, 31);
    // Day n of the month is kept as bit n - 1, so day 31 sets bit 30.
    EXPECT_EQ(time.m_dwDays, 1u << 30);
    EXPECT_EQ(w().text(IDC_MINUTE), "05") << "a saved event is shown again with its small numbers padded";
    EXPECT_EQ(w().text(IDC_MONTH), "  2");

    boxes.clearBoxes();
    // New event clears the title, so the save that follows fails on the missing title and the
    // stored event stays.
    w().click(IDC_NEW_EVENT);
    w().click(IDC_SAVE);
    EXPECT_EQ(boxes.boxTexts(), (std::vector<std::string>{"Enter an Event Title."}));
    EXPECT_EQ(theBaseData.m_events.size(), 1u);
}

TEST_F(FormTest, SaveRefusesEachFieldJustOutsideItsRangeAndTakesItsBounds) {
    struct Case {
        int field;
        const char* text;
        const char* refusal; // empty: saved
    } cases[] = {
        {IDC_DAY, "0", "Please enter an integer between 1 and 31."},
        {IDC_DAY, "32", "Please enter an integer between 1 and 31."},
        {IDC_DAY, "1", ""},
        {IDC_DAY, "31", ""},
        {IDC_MONTH, "0", "Please enter an integer between 1 and 12."},
        {IDC_MONTH, "13", "Please enter an integer between 1 and 12."},
        {IDC_MONTH, "1", ""},
        {IDC_MONTH, "12", ""},
        {IDC_HOUR, "0", "Please enter an integer between 1 and 12."},
        {IDC_HOUR, "13", "Please enter an integer between 1 and 12."},
        {IDC_HOUR, "1", ""},
        {IDC_HOUR, "12", ""},
        {IDC_MINUTE, "60", "Please enter an integer between 0 and 59."},
        {IDC_MINUTE, "0", ""},
        {IDC_MINUTE, "59", ""},
        {IDC_YEAR, "1972", "Please enter an integer between 1973 and 2037."},
        {IDC_YEAR, "2038", "Please enter an integer between 1973 and 2037."},
        {IDC_YEAR, "1973", ""},
        {IDC_YEAR, "2037", ""},
    };
    start();
    int title = 0;
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.field) + " = " + c.text;
        const std::size_t before = theBaseData.m_events.size();
        boxes.clearBoxes();
        w().setText(IDC_TITLE, "Report " + std::to_string(++title));
        w().setText(IDC_EVENT, "report");
        w().setText(IDC_HOUR, "10");
        w().setText(IDC_MINUTE, "30");
        w().setText(IDC_MONTH, "7");
        w().setText(IDC_DAY, "10");
        w().setText(IDC_YEAR, "1995");
        w().setText(c.field, c.text);
        w().click(IDC_SAVE);
        if (*c.refusal) {
            EXPECT_EQ(boxes.boxTexts(), std::vector<std::string>{c.refusal}) << what;
            EXPECT_EQ(w().focusedControl(), c.field) << what;
            EXPECT_EQ(theBaseData.m_events.size(), before) << what;
            continue;
        }
        EXPECT_TRUE(boxes.boxes().empty()) << what;
        ASSERT_EQ(theBaseData.m_events.size(), before + 1) << what;
        const CEventTime& time = theBaseData.m_events.back()->m_time;
        const int saved = c.field == IDC_DAY     ? time.m_nDay
                          : c.field == IDC_MONTH ? time.m_nMonth
                          : c.field == IDC_HOUR  ? time.m_nHour
                          : c.field == IDC_YEAR  ? time.m_nYear
                                                 : time.m_nMinute;
        EXPECT_EQ(saved, std::atoi(c.text)) << what;
    }
}

// After a delete the form moves to the first title still in the sorted list and fills its fields
// from that event. With Backup gone, "clean" comes before "Mail" only because case is ignored; by
// character code the capital M would come first.
TEST_F(FormTest, DeleteAsksAndShowsTheFirstRemainingTitle) {
    addEvent("Mail", "mail-sync");
    addEvent("Backup", "backup");
    CEvent& clean = addEvent("clean", "rm -rf /tmp/cache", "Hourly");
    clean.m_strDescription = "keeps /tmp small";
    start();

    w().click(IDC_DELETE);
    EXPECT_TRUE(boxes.boxes().empty()) << "nothing selected: nothing happens";

    selectTitle("Backup");
    boxes.answerBox(IDNO);
    w().click(IDC_DELETE);
    EXPECT_EQ(boxes.boxTexts(), (std::vector<std::string>{"Are you sure you want to delete Backup?"}));
    EXPECT_EQ(theBaseData.m_events.size(), 3u);

    boxes.answerBox(IDYES);
    w().click(IDC_DELETE);
    ASSERT_EQ(theBaseData.m_events.size(), 2u);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(w().text(IDC_TITLE), "clean") << "the alphabetically first title, without regard to case";
    EXPECT_EQ(w().text(IDC_EVENT), "rm -rf /tmp/cache");
    EXPECT_EQ(w().text(IDC_DESCRIPTION), "keeps /tmp small");
    EXPECT_EQ(w().text(IDC_FREQUENCY), "Hourly");
    EXPECT_EQ(w().text(IDC_HOUR), "10");
    EXPECT_EQ(w().text(IDC_MINUTE), "01");

    // The two answers are used up one per delete. The first removes "clean", which the form had
    // selected by itself after the last delete.
    boxes.answerBoxes({IDYES, IDYES});
    w().click(IDC_DELETE);
    selectTitle("Mail");
    w().click(IDC_DELETE);
    EXPECT_TRUE(theBaseData.m_events.empty());
    // With no title left to show, the form falls back to its state for a new event.
    EXPECT_EQ(w().text(IDC_TITLE), "");
    EXPECT_EQ(w().text(IDC_EVENT), "");
    EXPECT_EQ(w().text(IDC_FREQUENCY), "Once");
    EXPECT_EQ(w().focusedControl(), IDC_TITLE);
}

// Test stores and saves the event like a normal save but sets it one minute ahead. Pressed at
// 10:00:10, it is due at 10:01, so it runs 50 seconds later and not at once.
TEST_F(FormTest, TestOnANewTitleRunsAtTheNextDueCheck) {
    start();
    w().setText(IDC_TITLE, "Try it");
    w().setText(IDC_EVENT, "touch /tmp/x");
    w().click(IDC_TEST);
    ASSERT_EQ(theBaseData.m_events.size(), 1u);
    EXPECT_EQ(theBaseData.m_events[0]->m_time.m_nMinute, 1) << "the next minute";
    EXPECT_EQ(form->m_nMinutesAhead, 0);
    EXPECT_EQ(saves, 1);
    seconds(49); // 10:00:59
    EXPECT_TRUE(runner.runs.empty());
    seconds(1); // 10:01:00, the first due check
    EXPECT_EQ(runner.runs, (std::vector<std::string>{"Try it"}));
    // Two more minutes pass to show that the event is not picked up again.
    seconds(120);
    EXPECT_EQ(runner.runs.size(), 1u) << "Once runs once";
}

// The first click finds both title and event empty. The second has both, but the leading colon
// marks a special function, which cannot carry a macro.
TEST_F(FormTest, MacrosRefusesWithoutAnEventAndForSpecialFunctions) {
    start();
    w().click(IDC_MACROS);
    w().setText(IDC_TITLE, "Leave");
    w().setText(IDC_EVENT, ":Exit Windows");
    w().click(IDC_MACROS);
    EXPECT_EQ(boxes.boxTexts(),
              (std::vector<std::string>{"Enter an Event Title and an Event.",
                                        "You cannot assign a macro to a special function."}));
    // A bad field is reported and the command goes on to its own checks.
    boxes.clearBoxes();
    w().setText(IDC_HOUR, "13");
    w().click(IDC_MACROS);
    EXPECT_EQ(boxes.boxTexts(),
              (std::vector<std::string>{"Please enter an integer between 1 and 12.",
                                        "You cannot assign a macro to a special function."}));
}

// Minimizing swaps in the short caption and stops the writing of the clock texts, though time goes
// on. The tick at second 12 is never shown: after the restore, the next text written is 13.
TEST_F(FormTest, MinimizeChangesTheCaptionAndStopsTheClockTexts) {
    start();
    seconds(1);
    EXPECT_EQ(w().text(IDC_CLOCK_WEEKDAY), "Monday");
    EXPECT_EQ(w().text(IDC_CLOCK_DATE), "July 10, 1995");
    EXPECT_EQ(w().text(IDC_CLOCK_TIME), "10 :00 :");
    EXPECT_EQ(w().text(IDC_CLOCK_SECONDS), "11");
    EXPECT_EQ(w().text(IDC_CLOCK_AMPM), "AM");

    w().click(IDC_MINIMIZE);
    EXPECT_TRUE(w().isMinimized());
    EXPECT_EQ(w().caption(), "Tarvex Plus");
    seconds(1);
    EXPECT_EQ(w().text(IDC_CLOCK_SECONDS), "11") << "not written while minimized";
    w().show(ui::ShowCommand::Restore);
    EXPECT_EQ(w().caption(), kCaption);
    seconds(1);
    EXPECT_EQ(w().text(IDC_CLOCK_SECONDS), "13");
}

TEST_F(FormTest, StartedMinimizedShowsAsTheIcon) {
    startShow = ui::ShowCommand::Minimized;
    start();
    EXPECT_TRUE(w().isMinimized());
    EXPECT_EQ(w().caption(), "Tarvex Plus");
}

// Exit asks up to two questions: first about open warning windows, if there are any, then whether
// to leave at all. Each needs a Yes, and any other answer stops the exit and keeps the form open.
TEST_F(FormTest, ExitAsksItsQuestionsInOrder) {
    start();
    form->onCommand(ui::IDCANCEL, ui::kClicked);
    EXPECT_FALSE(w().isEnded()) << "Escape does nothing";
    EXPECT_TRUE(boxes.boxes().empty());

    boxes.answerBox(IDNO);
    w().click(IDC_EXIT);
    ASSERT_EQ(boxes.boxes().size(), 1u) << "no warning windows: only the second question";
    EXPECT_EQ(boxes.boxes()[0].text, "Are you sure you want to exit?\nEvents will not run.");
    // No is the default button, so pressing Enter by habit does not end the program.
    EXPECT_EQ(boxes.boxes()[0].defaultId(), IDNO);
    EXPECT_EQ(boxes.boxes()[0].icon(), ui::BoxIcon::Question);
    EXPECT_FALSE(w().isEnded());

    // One event with an open warning is enough to bring up the first question.
    addEvent("Warned", "true").m_bWarningOpen = 1;
    boxes.clearBoxes();
    // The cancel answers the first question, and the list of texts shows that the second is then
    // not asked.
    boxes.answerBoxes({ui::IDCANCEL});
    w().click(IDC_EXIT);
    EXPECT_EQ(boxes.boxTexts(), (std::vector<std::string>{"You have events snoozing, exit anyway?"}));
    EXPECT_FALSE(w().isEnded());
    boxes.answerBoxes({IDYES, IDYES});
    w().click(IDC_EXIT);
    EXPECT_TRUE(w().isEnded());
}

TEST_F(FormTest, TheWindowManagersCloseAsksTheExitQuestion) {
    start();
    auto& widget = *dynamic_cast<ui::QtDialogWindow&>(w()).widget();
    EXPECT_TRUE(widget.windowFlags() & Qt::WindowCloseButtonHint) << "the title bar offers the close";
    boxes.answerBox(IDNO);
    widget.close();
    EXPECT_EQ(boxes.boxTexts(),
              (std::vector<std::string>{"Are you sure you want to exit?\nEvents will not run."}));
    EXPECT_FALSE(w().isEnded()) << "No keeps the form";
    boxes.answerBox(IDYES);
    widget.close();
    EXPECT_TRUE(w().isEnded());
    EXPECT_EQ(w().endCode(), ui::IDOK);
}

TEST_F(FormTest, TheTrayIconNamesTheNextDueEventRestoresTheFormAndExitsAsTheFormDoes) {
    addEvent("Later", "true", "Once", {1995, 7, 10, 11, 30, Meridiem::AM});
    addEvent("Soon", "true", "Once", {1995, 7, 10, 10, 5, Meridiem::AM});
    CEvent& off = addEvent("Sooner", "true", "Once", {1995, 7, 10, 10, 2, Meridiem::AM});
    off.m_bDisabled = 1;
    start();
    EXPECT_EQ(boxes.trayToolTip(), "Tarvex Plus For Windows 1.05\nNext: Soon, 07/10/95 10:05 AM")
        << "a disabled event is not due";
    // Once Soon has passed, within half a minute of the clock.
    loop.clock().setNow(at(1995, 7, 10, 10, 6, 0));
    seconds(30);
    EXPECT_EQ(boxes.trayToolTip(), "Tarvex Plus For Windows 1.05\nNext: Later, 07/10/95 11:30 AM");

    w().show(ui::ShowCommand::Minimized);
    ASSERT_TRUE(w().isMinimized());
    boxes.trayActions().restore();
    EXPECT_FALSE(w().isMinimized()) << "a click on the icon brings the form back";

    boxes.answerBox(IDNO);
    boxes.trayActions().exit();
    EXPECT_EQ(boxes.boxTexts(),
              (std::vector<std::string>{"Are you sure you want to exit?\nEvents will not run."}));
    EXPECT_FALSE(w().isEnded());
    // While the form has a box open, Exit from the tray asks nothing more: it only beeps.
    boxes.clearBoxes();
    int beepsBefore = boxes.beeps();
    boxes.onBox([&](const ui::MessageBox&) {
        boxes.trayActions().exit();
        return IDNO;
    });
    boxes.trayActions().exit();
    EXPECT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.beeps(), beepsBefore + 1);
    EXPECT_FALSE(w().isEnded());
    boxes.onBox(nullptr);
    boxes.answerBox(IDYES);
    boxes.trayActions().exit();
    EXPECT_TRUE(w().isEnded());
}

TEST_F(FormTest, SetCurrentBrowseAndHelp) {
    start();
    // 21:07 is shown on the 12-hour clock as 9 with PM checked, the hour padded with blanks and
    // the minute with a zero.
    loop.clock().setNow(at(1995, 7, 10, 21, 7, 0));
    w().click(IDC_SET_CURRENT);
    EXPECT_EQ(w().text(IDC_HOUR), "  9");
    EXPECT_EQ(w().text(IDC_MINUTE), "07");
    EXPECT_TRUE(w().isChecked(IDC_PM));

    boxes.answerOpenFile(std::string("/usr/local/bin/backup.sh"));
    w().click(IDC_BROWSE);
    ASSERT_EQ(boxes.openFileRequests().size(), 1u);
    EXPECT_EQ(boxes.openFileRequests()[0].title, "Select a File");
    EXPECT_EQ(boxes.openFileRequests()[0].filter, "Programs and scripts | [executable] | Executable (*.exe) "
                                                  "| *.exe | Batch (*.bat) | *.bat | DOS (*.pif) "
                                                  "| *.pif | DOS (*.com) | *.com | All files | * ||");
    EXPECT_EQ(boxes.openFileRequests()[0].offsetY, 60);
    EXPECT_EQ(w().text(IDC_EVENT), "/usr/local/bin/backup.sh");
    // The queued answer was used by the first click, so this request comes back without a file, as
    // if cancelled.
    w().click(IDC_BROWSE);
    EXPECT_EQ(w().text(IDC_EVENT), "/usr/local/bin/backup.sh") << "cancelled: unchanged";

    w().click(IDC_HELP);
    ASSERT_EQ(boxes.helpRequests().size(), 1u);
    EXPECT_EQ(boxes.helpRequests()[0], std::make_pair(std::string("/help"), std::string()));
}

// The two recorder messages are sent to the form's window, which hands them to the clock. The
// first clears the playing flag before sendMessage returns.
TEST_F(FormTest, RecorderMessagesReachTheClock) {
    start();
    setMacroPlaying(true);
    EXPECT_EQ(sendMessage(form->hwnd(), 0x0464, 0, 0), 0);
    EXPECT_FALSE(IsMacroPlaying());
    // A posted message waits in the queue, so the pause starts only once the loop has been pumped.
    EXPECT_TRUE(postMessage(form->hwnd(), 0x07E8, 2, 0));
    loop.pump();
    EXPECT_TRUE(form->clockTick()->isPauseWaitActive());
    // The message asked for 2 seconds; after 3 the wait has surely run out, and the clock tells
    // the recorder library that the pause is done.
    seconds(3);
    EXPECT_FALSE(form->clockTick()->isPauseWaitActive());
    EXPECT_EQ(recorder.calls.back(), "TIMEPAUSEDONE");
}

} // namespace tarv::test
