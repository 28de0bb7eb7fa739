/*
 * Follows a warned event from the moment it falls due until it is run, cancelled or refused
 * deletion, with virtual seconds in place of waiting. The event is stored first, then the form
 * starts and the clock moves to 10:01, where the form opens a warning window instead of running
 * the event. From there each second is one tick of the window's countdown, and at the end the
 * title reaches the fake runner and the window is gone. The event's m_bWarningOpen flag follows
 * the window, and the tests read it along with the form's list of open titles.
 */
#include "scheduler/app/warning_window.h"
#include "tests/scheduler/app/form_fixture.h"

using namespace tarv::res;

namespace tarv::test {

namespace {

class WarningTest : public FormTest {
  protected:
    // A warned event due at 10:01; the form starts at 10:00:10, so the window opens 50 s in.
    CEvent& warnedEvent(const char* frequency = "Once") {
        CEvent& event = addEvent("Backup", "backup --all", frequency);
        // Set through the reference after the event is stored, but before the form starts and can
        // find it due.
        event.m_bWarning = 1;
        return event;
    }
    // Looks the window up again at each call and gives null once it has closed, so tests do not
    // hold on to a pointer across ticks.
    CWarningWindow* window() { return form->warningWindow("Backup"); }
    // The event must have been added before this. A failed ASSERT ends this helper alone, and the
    // test would go on with a null window.
    void openWindow() {
        start();
        seconds(50);
        ASSERT_NE(window(), nullptr);
    }
};

} // namespace

TEST_F(WarningTest, OpensForADueWarnedEventAndRunsAfter300Ticks) {
    CEvent& event = warnedEvent();
    openWindow();
    ui::DialogWindow& dialog = *window()->window();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.caption(), "Tarvex Plus Event Processor");
    EXPECT_EQ(dialog.text(IDC_WARN_TITLE), "Backup");
    EXPECT_EQ(dialog.text(IDC_WARN_COMMAND), "backup --all");
    EXPECT_EQ(event.m_bWarningOpen, 1);
    EXPECT_EQ(form->openTitles(), (std::vector<std::string>{"Backup"}));
    EXPECT_TRUE(runner.runs.empty()) << "a warned event waits";

    // One tick short of the 300 shows that the event does not run early; the next second, at
    // 10:06:00, is the one that runs it.
    seconds(299);
    EXPECT_TRUE(runner.runs.empty());
    seconds(1);
    EXPECT_EQ(runner.runs, (std::vector<std::string>{"Backup"}));
    EXPECT_EQ(window(), nullptr);
    EXPECT_EQ(event.m_bWarningOpen, 0);
    loop.pump();
}

TEST_F(WarningTest, SnoozeShowsAgainAfter300AndRunsAfter600) {
    warnedEvent();
    openWindow();
    window()->window()->click(IDC_SNOOZE);
    EXPECT_FALSE(window()->window()->isVisible());
    EXPECT_EQ(window()->countdown().m_nSnoozeLeft, 300);
    // A snooze has two parts: 300 hidden ticks with the run counter at 0, then 300 visible ones.
    // That gives the 600 ticks in the name of the test.
    EXPECT_EQ(window()->countdown().m_nRunLeft, 0);
    seconds(299);
    EXPECT_FALSE(window()->window()->isVisible());
    seconds(1);
    EXPECT_TRUE(window()->window()->isVisible()) << "shown again 300 ticks after the snooze";
    EXPECT_EQ(window()->countdown().m_nRunLeft, 300);
    seconds(299);
    EXPECT_TRUE(runner.runs.empty());
    seconds(1);
    EXPECT_EQ(runner.runs.size(), 1u) << "600 ticks after the snooze";
    EXPECT_EQ(window(), nullptr);
}

TEST_F(WarningTest, SnoozeTwiceRestartsTheSnooze) {
    warnedEvent();
    openWindow();
    window()->Snooze();
    seconds(100);
    // The second snooze comes after 100 ticks. If the first were still counting, the window would
    // show 200 ticks later and the check after 299 would fail.
    window()->Snooze();
    seconds(299);
    EXPECT_FALSE(window()->window()->isVisible());
    seconds(1);
    EXPECT_TRUE(window()->window()->isVisible());
}

TEST_F(WarningTest, CancelRunsNothingAndTheEventCanBeDeletedAgain) {
    CEvent& event = warnedEvent();
    openWindow();
    window()->window()->click(IDC_CANCEL_EVENT);
    EXPECT_EQ(window(), nullptr);
    EXPECT_EQ(event.m_bWarningOpen, 0);
    loop.pump();
    // 600 ticks cover both a plain countdown of 300 and a snoozed one, so a timer left running
    // after the cancel would show up as a run.
    seconds(600);
    EXPECT_TRUE(runner.runs.empty());
    selectTitle("Backup");
    boxes.answerBox(ui::IDYES);
    w().click(IDC_DELETE);
    EXPECT_EQ(boxes.boxTexts(), (std::vector<std::string>{"Are you sure you want to delete Backup?"}));
    // The event object is gone from here on, which is why its flag is checked earlier and not
    // after the delete.
    EXPECT_TRUE(theBaseData.m_events.empty());
}

TEST_F(WarningTest, DeleteIsRefusedWhileSnoozed) {
    warnedEvent();
    openWindow();
    window()->Snooze();
    selectTitle("Backup");
    w().click(IDC_DELETE);
    // A single box means the refusal comes before the confirmation, with no question asked first.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "This event cannot be deleted.\nIt is currently in snooze mode.");
    EXPECT_EQ(boxes.boxes()[0].icon(), ui::BoxIcon::Information);
    EXPECT_EQ(theBaseData.m_events.size(), 1u);
}

// Delete has to look for an open window twice, before the question and after the answer. Checking
// beforehand alone would remove an event whose window opened in between.
TEST_F(WarningTest, DeleteIsRefusedWhenTheWindowOpensDuringTheQuestion) {
    CEvent& event = warnedEvent();
    start();
    selectTitle("Backup");
    // The clock goes on while the question waits; the event comes due and its window opens.
    boxes.onBox([&](const ui::MessageBox& box) {
        // Only the question has these style bits, so the clock moves 50 seconds once. The refusal
        // box that follows passes through the same handler and leaves the time alone.
        if (box.style & ui::MB_YESNOCANCEL)
            seconds(50);
        return ui::IDYES;
    });
    w().click(IDC_DELETE);
    EXPECT_EQ(boxes.boxTexts(),
              (std::vector<std::string>{"Are you sure you want to delete Backup?",
                                        "This event cannot be deleted.\nIt is currently in snooze mode."}));
    ASSERT_EQ(theBaseData.m_events.size(), 1u);
    EXPECT_EQ(event.m_bWarningOpen, 1);
    // The countdown started during the question and was not disturbed by the refusal, so the event
    // still runs after its 300 ticks.
    seconds(300);
    EXPECT_EQ(runner.runs, (std::vector<std::string>{"Backup"}));
}

TEST_F(WarningTest, EscapeHidesAndTheCountdownGoesOn) {
    warnedEvent();
    openWindow();
    seconds(100);
    // Hiding this way differs from a snooze: the counter is not restarted. 100 ticks before and
    // 199 after make 299, and one more runs the event.
    window()->onCommand(ui::IDCANCEL, ui::kClicked);
    EXPECT_FALSE(window()->window()->isVisible());
    seconds(199);
    EXPECT_TRUE(runner.runs.empty());
    seconds(1);
    EXPECT_EQ(runner.runs.size(), 1u);
}

TEST_F(WarningTest, DueAgainWhileSnoozedRunsAtOnceWithoutASecondWindow) {
    warnedEvent("Hourly");
    openWindow();
    // Keep snoozing for an hour.
    for (int i = 0; i < 15; ++i) {
        // Each snooze is renewed after 240 of its 300 ticks, so the countdown itself cannot run
        // the event. 15 times 240 is 3600 seconds, which takes the clock from 10:01 to 11:01, when
        // the hourly event is due again.
        window()->Snooze();
        seconds(240);
    }
    EXPECT_EQ(runner.runs, (std::vector<std::string>{"Backup"})) << "the 11:01 check ran it at once";
    EXPECT_EQ(form->openTitles().size(), 1u);
}

TEST_F(WarningTest, CaptionFlashesEveryTick) {
    warnedEvent();
    openWindow();
    // Compared with the starting value instead of a fixed one, so the test does not depend on
    // which state comes first: one tick flips it, two bring it back.
    bool first = window()->countdown().m_bHighlighted;
    seconds(1);
    EXPECT_NE(window()->countdown().m_bHighlighted, first);
    seconds(1);
    EXPECT_EQ(window()->countdown().m_bHighlighted, first);
}

TEST_F(WarningTest, ARenamedEventStillClosesItsWindow) {
    CEvent& event = warnedEvent();
    openWindow();
    // The new title differs in case from the one the window was opened under. Closing must still
    // remove the entry and clear the flag, so it cannot rely on the event's current title being
    // unchanged.
    event.m_strTitle = "backup";
    window()->RunEventNow();
    EXPECT_TRUE(form->openTitles().empty());
    EXPECT_EQ(event.m_bWarningOpen, 0);
}

} // namespace tarv::test
