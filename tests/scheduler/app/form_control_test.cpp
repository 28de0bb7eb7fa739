// The form while the control command changes the event list beside it.
#include "tests/scheduler/app/form_fixture.h"

#include "scheduler/engine/event_control.h"

namespace tarv::test {

namespace {

using namespace res;

// Joins the form under test to an event control, so one test can edit the list from both sides:
// through the window with w(), and through the control as a command would.
class FormControlTest : public FormTest {
  protected:
    // Each call makes a new control, so what lasts between calls is held in theBaseData and the
    // form. The hooks capture the fixture and look up form only when they run, so start() has to
    // come before any control call that reaches them.
    EventControl control() {
        ControlHooks hooks;
        hooks.changed = [this](const std::string& title) { form->eventsChangedElsewhere(title); };
        hooks.busy = [this] { return form->busyReason(); };
        hooks.run = [this](CEvent& event) { form->runEvent(event); };
        return EventControl(theBaseData, loop.clock(), hooks);
    }

    // The start time lies 22 hours, 59 minutes and 50 seconds after the fixture's clock of 10 July
    // 1995, 10:00:10, so the request is for a moment still to come.
    AddRequest request(const std::string& title) {
        AddRequest add;
        add.title = title;
        add.command = "true";
        add.start = "1995-07-11 09:00";
        return add;
    }

    // Reads the list from the window rather than from theBaseData, in shown order, so comparisons
    // also check the order.
    std::vector<std::string> titles() {
        std::vector<std::string> listed;
        for (int i = 0; i < w().itemCount(IDC_TITLE); ++i)
            listed.push_back(w().itemText(IDC_TITLE, i));
        return listed;
    }
};

TEST_F(FormControlTest, AnAddedEventIsListedAndATitleBeingTypedStays) {
    addEvent("Backup", "backup");
    start();
    w().setText(IDC_TITLE, "Half typed");
    w().setText(IDC_EVENT, "still here");
    ASSERT_TRUE(control().add(request("Added")).ok());
    EXPECT_EQ(titles(), (std::vector<std::string>{"Added", "Backup"}));
    EXPECT_EQ(w().text(IDC_TITLE), "Half typed");
    EXPECT_EQ(w().text(IDC_EVENT), "still here");
}

TEST_F(FormControlTest, TheEventShownShowsItsChangeAndGoesWhenRemoved) {
    addEvent("Backup", "backup");
    addEvent("Report", "report");
    start();
    selectTitle("Report");
    ASSERT_FALSE(w().isChecked(IDC_DISABLE));
    // The title is given in lower case on purpose: the control has to find "Report" from "report",
    // and the form still has to recognise it as the event it shows.
    ASSERT_TRUE(control().setDisabled("report", true).ok());
    EXPECT_TRUE(w().isChecked(IDC_DISABLE)) << "the fields show the change";
    EXPECT_EQ(w().text(IDC_TITLE), "Report");
    ASSERT_TRUE(control().setDisabled("Backup", true).ok());
    EXPECT_EQ(w().text(IDC_TITLE), "Report") << "another event's change leaves the fields alone";
    ASSERT_TRUE(control().remove("Backup", "").ok());
    EXPECT_EQ(titles(), std::vector<std::string>{"Report"});
    EXPECT_EQ(w().text(IDC_TITLE), "Report") << "the list item still names the event shown";
    // Leaves an edit unsaved, so the removal below has to clear typed text as well as the loaded
    // fields.
    w().setText(IDC_EVENT, "edited");
    ASSERT_TRUE(control().remove("Report", "").ok());
    EXPECT_TRUE(titles().empty());
    EXPECT_EQ(w().text(IDC_TITLE), "") << "the form is back to a new event";
    EXPECT_EQ(w().text(IDC_EVENT), "");
}

TEST_F(FormControlTest, WhileABoxOfTheFormIsOpenTheListIsNotChanged) {
    addEvent("Backup", "backup");
    start();
    selectTitle("Backup");
    // Empty until the box handler runs, which tells a box that never opened apart from an add that
    // was refused.
    std::optional<Result<EventSummary>> addedMeanwhile;
    boxes.onBox([&](const ui::MessageBox&) {
        // Runs while the click on Delete is still waiting for its answer. Answering No keeps
        // Backup, so the count of one event below shows that nothing was deleted and nothing was
        // added.
        addedMeanwhile = control().add(request("Meanwhile"));
        return ui::IDNO;
    });
    w().click(IDC_DELETE); // asks "Are you sure ..."
    ASSERT_TRUE(addedMeanwhile.has_value());
    ASSERT_FALSE(addedMeanwhile->ok());
    EXPECT_NE(addedMeanwhile->error().message.find("busy"), std::string::npos);
    EXPECT_EQ(theBaseData.m_events.size(), 1u);
    EXPECT_FALSE(form->busyReason()) << "idle again once the box is answered";
    EXPECT_TRUE(control().add(request("Later")).ok());
}

} // namespace

} // namespace tarv::test
