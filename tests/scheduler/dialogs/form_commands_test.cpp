// The main form's Calendar, Special, Log File and Review buttons open their dialogs and take
// back what they return.
#include "scheduler/dialogs/special_functions.h"
#include "scheduler/resources/review_ids.h"
#include "tests/scheduler/app/form_fixture.h"
#include "tests/support/scratch_directory.h"

using namespace tarv::res;

namespace tarv::test {

namespace {

TEST_F(FormTest, EachButtonOpensItsDialog) {
    ScratchDirectory data;
    setenv("TARVEX_DATA_DIR", data.path().c_str(), 1);
    // The log needs some content: without a log the button brings up a message box and no dialog.
    test::writeBytes(data.file("tarvex.log"), {'a', '\n'});
    start();
    const std::pair<int, const char*> buttons[] = {{IDC_CALENDAR, "Calendar"},
                                                   {IDC_SPECIAL, "Special Functions"},
                                                   {IDC_LOGFILE, "Tarvex Plus Logfile"},
                                                   {IDC_REVIEW, "Event Review"}};
    for (const auto& [button, caption] : buttons) {
        w().click(button);
        ASSERT_FALSE(boxes.modalCaptions().empty());
        EXPECT_EQ(boxes.modalCaptions().back(), caption);
    }
    // The captions only show that dialogs opened. This shows that no button raised a message on
    // the way.
    EXPECT_TRUE(boxes.boxes().empty());
    unsetenv("TARVEX_DATA_DIR");
}

TEST_F(FormTest, CalendarOkWritesTheChosenDateAndCancelTheFormsOwn) {
    start();
    // Typing in the date fields that was never collected gives way either way.
    w().setText(IDC_MONTH, "11");
    // The form stands at July 1, 1995, so one step each leads to August 1, 1996. Had the typed 11
    // been handed to the calendar, the month would have come back as 12.
    boxes.answerModal([](ui::DialogWindow& calendar) {
        calendar.click(IDC_CAL_NEXT_MONTH);
        calendar.click(IDC_CAL_NEXT_YEAR);
        return ui::IDOK;
    });
    w().click(IDC_CALENDAR);
    EXPECT_EQ(w().text(IDC_MONTH), "  8");
    EXPECT_EQ(w().text(IDC_DAY), "  1");
    EXPECT_EQ(w().text(IDC_YEAR), "1996");
    // The form's own month has to follow the field, because the Cancel below writes the date back
    // from the form.
    EXPECT_EQ(form->m_nMonth, 8);

    w().setText(IDC_DAY, "27");
    // The typed 27 gives way to the 1 accepted before, so Cancel restores the last accepted date,
    // not the one the form started with.
    w().click(IDC_CALENDAR); // no script: Cancel
    EXPECT_EQ(w().text(IDC_MONTH), "  8");
    EXPECT_EQ(w().text(IDC_DAY), "  1");
    EXPECT_EQ(w().text(IDC_YEAR), "1996");
}

TEST_F(FormTest, SpecialHandsInOnlyASpecialCommandAndWritesTheChoice) {
    start();
    struct Case {
        const char* eventText;
        int checked;
    };
    // An ordinary command is no special function, so the dialog falls back to its first choice,
    // Restart Windows.
    const Case cases[] = {
        {"xterm -e top", IDC_SPECIAL_RESTART_WINDOWS},
        {":Exit Windows", IDC_SPECIAL_EXIT_WINDOWS},
        {":Restart Computer", IDC_SPECIAL_RESTART_COMPUTER},
    };
    for (const Case& c : cases) {
        w().setText(IDC_EVENT, c.eventText);
        int checked = 0;
        boxes.answerModal([&checked](ui::DialogWindow& special) {
            // Walks the button ids as one consecutive run, so the ids of the three choices must
            // stay next to each other for all of them to be looked at.
            for (int id = IDC_SPECIAL_RESTART_WINDOWS; id <= IDC_SPECIAL_EXIT_WINDOWS; ++id) {
                if (special.isChecked(id))
                    checked = id;
            }
            return ui::IDCANCEL;
        });
        w().click(IDC_SPECIAL);
        EXPECT_EQ(checked, c.checked) << c.eventText;
        EXPECT_EQ(w().text(IDC_EVENT), c.eventText) << "Cancel leaves the Event field alone";
    }
    // The event text is looked at up to 126 characters: a special name past them is not seen.
    w().setText(IDC_EVENT, std::string(126, ' ') + ":Exit Windows");
    boxes.answerModal([](ui::DialogWindow& special) {
        EXPECT_TRUE(special.isChecked(IDC_SPECIAL_RESTART_WINDOWS));
        special.click(IDC_SPECIAL_RESTART_COMPUTER);
        // OK is clicked inside the script rather than returned from it, and the choice still has
        // to reach the Event field.
        special.click(ui::IDOK);
        return -1;
    });
    w().click(IDC_SPECIAL);
    EXPECT_EQ(w().text(IDC_EVENT), ":Restart Computer");
}

TEST_F(FormTest, LogFileWithoutALogSaysItIsEmptyAndPrintWithoutAPrinterSaysSo) {
    ScratchDirectory data;
    setenv("TARVEX_DATA_DIR", data.path().c_str(), 1);
    start();
    w().click(IDC_LOGFILE);
    // The whole list is compared, so a second message would fail the test as well.
    EXPECT_EQ(boxes.boxTexts(), (std::vector<std::string>{"Tarvex.log file is empty."}));

    // A single line is enough for one entry, as the three lines it lacks are filled in empty.
    test::writeBytes(data.file("tarvex.log"), {'a', '\r', '\n'});
    boxes.answerModal([](ui::DialogWindow& log) {
        EXPECT_EQ(log.itemCount(IDC_LOG_LIST), 1);
        log.click(IDC_LOG_PRINT);
        return ui::IDOK;
    });
    w().click(IDC_LOGFILE);
    // The list of box texts grows over the whole test, so the message from the first click is
    // still in front.
    EXPECT_EQ(boxes.boxTexts(),
              (std::vector<std::string>{"Tarvex.log file is empty.", "Cannot find the printer device."}));
    unsetenv("TARVEX_DATA_DIR");
}

TEST_F(FormTest, ReviewListsTheFormsEvents) {
    addEvent("Backup", "b", "Once", {1995, 7, 11, 10, 1, Meridiem::AM});
    addEvent("Mail", "m", "Hourly");
    start();
    // No list can hold -1 items, so the value tells a script that never ran from an empty list.
    int listed = -1;
    boxes.answerModal([&listed](ui::DialogWindow& review) {
        // Of the two events only "Mail" is hourly, so switching to the hourly view leaves one row.
        review.click(IDC_REVIEW_HOUR);
        listed = review.itemCount(IDC_REVIEW_LIST);
        return ui::IDOK;
    });
    w().click(IDC_REVIEW);
    EXPECT_EQ(listed, 1);
}

} // namespace

} // namespace tarv::test
