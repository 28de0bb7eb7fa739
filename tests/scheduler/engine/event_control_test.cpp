#include "scheduler/engine/event_control.h"

#include "platform/core/fake/virtual_time.h"
#include "tests/scheduler/engine/local_time_zone.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tarv::test {

namespace {

class EventControlTest : public ::testing::Test {
  protected:
    EventControlTest() {
        m_clock.setNow(test::localMoment(2027, 1, 3, 8, 0));
        m_hooks.save = [this] {
            ++m_saves;
            m_data.m_bModified = 0;
            return m_saveResult;
        };
        m_hooks.changed = [this](const std::string& title) { m_changed.push_back(title); };
        m_hooks.run = [this](CEvent& event) { m_runs.push_back(event.m_strTitle); };
        m_hooks.catchUp = [this](const std::string& title) -> Result<bool> { return m_catchUp[title]; };
        m_hooks.setCatchUp = [this](const std::string& title, bool catchUp) -> Status {
            m_catchUp[title] = catchUp;
            return {};
        };
        m_hooks.catchUpTitles = [this]() -> Result<std::vector<std::string>> {
            std::vector<std::string> titles;
            for (const auto& [title, chosen] : m_catchUp) {
                if (chosen)
                    titles.push_back(title);
            }
            return titles;
        };
    }

    EventControl control() { return EventControl(m_data, m_clock, m_hooks); }

    AddRequest request(std::string title = "Backup") {
        AddRequest add;
        add.title = std::move(title);
        add.command = "backup --all";
        add.start = "2027-01-05 21:30";
        return add;
    }

    test::ScopedTimeZone m_zone{"UTC"};
    fake::VirtualClock m_clock;
    CBaseData m_data;
    ControlHooks m_hooks;
    Status m_saveResult;
    int m_saves = 0;
    std::vector<std::string> m_changed;
    std::vector<std::string> m_runs;
    std::map<std::string, bool> m_catchUp;
};

TEST_F(EventControlTest, AddFillsTheEventAsSaveEventDoes) {
    AddRequest add = request();
    add.frequency = "bi-WEEKLY";
    add.macro = "Log in";
    add.description = "two\nlines";
    add.warning = true;
    add.catchUp = true;
    Result<EventSummary> added = control().add(add);
    ASSERT_TRUE(added.ok()) << added.error().message;
    ASSERT_EQ(m_data.m_events.size(), 1u);
    const CEvent& event = *m_data.m_events[0];
    EXPECT_EQ(event.m_strTitle, "Backup");
    EXPECT_EQ(event.m_strCommand, "backup --all");
    EXPECT_EQ(event.m_strMacro, "Log in");
    EXPECT_EQ(event.m_strDescription, "two\nlines");
    EXPECT_EQ(event.m_bWarning, 1);
    EXPECT_EQ(event.m_bDisabled, 0);
    EXPECT_EQ(event.m_time.m_nHour, 9);
    EXPECT_EQ(event.m_time.m_nPM, 1);
    EXPECT_EQ(event.m_time.m_nFrequency, 0);
    EXPECT_EQ(added->frequency, "Bi-Weekly");
    EXPECT_EQ(added->start, "2027-01-05T21:30:00");
    EXPECT_EQ(added->nextRun, "2027-01-05T21:30:00");
    EXPECT_TRUE(added->catchUp);
    EXPECT_EQ(m_changed, std::vector<std::string>{"Backup"});
    ASSERT_TRUE(control().add(request("Plain")).ok());
    std::vector<EventSummary> listed = control().list();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(listed[0].catchUp);
    EXPECT_FALSE(listed[1].catchUp);
}

// Every field the form checks, both sides of each bound, each case wrong on its own.
TEST_F(EventControlTest, AddRefusesWhatTheFormRefusesWithItsWords) {
    const std::string text512(512, 'x');
    std::string accented512;
    for (int i = 0; i < 512; ++i)
        accented512 += "\xC3\xA9"; // 512 characters in 1024 bytes
    struct Case {
        const char* what;
        void (*change)(AddRequest&, const std::string&, const std::string&);
        const char* refusal; // nullptr: taken
    };
    const Case cases[] = {
        {"command of 512 characters",
         [](AddRequest& a, const std::string& t, const std::string&) { a.command = t; }, nullptr},
        {"command of 512 two-byte characters",
         [](AddRequest& a, const std::string&, const std::string& e) { a.command = e; }, nullptr},
        {"command of 513 characters",
         [](AddRequest& a, const std::string& t, const std::string&) { a.command = t + "x"; },
         "command: Please enter no more than 512 characters."},
        {"hour 0",
         [](AddRequest& a, const std::string&, const std::string&) { a.start = "2027-01-05 00:30"; },
         nullptr},
        {"hour 23",
         [](AddRequest& a, const std::string&, const std::string&) { a.start = "2027-01-05 23:30"; },
         nullptr},
        {"hour 24",
         [](AddRequest& a, const std::string&, const std::string&) { a.start = "2027-01-05 24:30"; },
         "hour: Please enter an integer between 0 and 23."},
        {"minute 59",
         [](AddRequest& a, const std::string&, const std::string&) { a.start = "2027-01-05 21:59"; },
         nullptr},
        {"minute 60",
         [](AddRequest& a, const std::string&, const std::string&) { a.start = "2027-01-05 21:60"; },
         "minute: Please enter an integer between 0 and 59."},
        {"month 0",
         [](AddRequest& a, const std::string&, const std::string&) { a.start = "2027-00-05 21:30"; },
         "month: Please enter an integer between 1 and 12."},
        {"month 1",
         [](AddRequest& a, const std::string&, const std::string&) { a.start = "2027-01-05 21:30"; },
         nullptr},
        {"month 12",
         [](AddRequest& a, const std::string&, const std::string&) { a.start = "2027-12-05 21:30"; },
         nullptr},
        {"month 13",
         [](AddRequest& a, const std::string&, const std::string&) { a.start = "2027-13-05 21:30"; },
         "month: Please enter an integer between 1 and 12."},
        {"year 1972",
         [](AddRequest& a, const std::string&, const std::string&) { a.start = "1972-01-05 21:30"; },
         "year: Please enter an integer between 1973 and 2037."},
        {"year 1973",
         [](AddRequest& a, const std::string&, const std::string&) { a.start = "1973-01-05 21:30"; },
         nullptr},
        {"year 2037",
         [](AddRequest& a, const std::string&, const std::string&) { a.start = "2037-01-05 21:30"; },
         nullptr},
        {"year 2038",
         [](AddRequest& a, const std::string&, const std::string&) { a.start = "2038-01-05 21:30"; },
         "year: Please enter an integer between 1973 and 2037."},
        {"day 0", [](AddRequest& a, const std::string&, const std::string&) { a.start = "2027-01-00 21:30"; },
         "day: Please enter an integer between 1 and 31."},
        {"day 1", [](AddRequest& a, const std::string&, const std::string&) { a.start = "2027-01-01 21:30"; },
         nullptr},
        {"day 31 of February",
         [](AddRequest& a, const std::string&, const std::string&) { a.start = "2027-02-31 21:30"; },
         nullptr},
        {"day 32",
         [](AddRequest& a, const std::string&, const std::string&) { a.start = "2027-01-32 21:30"; },
         "day: Please enter an integer between 1 and 31."},
        {"description of 512 characters",
         [](AddRequest& a, const std::string& t, const std::string&) { a.description = t; }, nullptr},
        {"description of 513 characters",
         [](AddRequest& a, const std::string& t, const std::string&) { a.description = t + "x"; },
         "description: Please enter no more than 512 characters."},
        {"macro of 256 characters",
         [](AddRequest& a, const std::string& t, const std::string&) { a.macro = t.substr(0, 256); },
         nullptr},
        {"macro of 257 characters",
         [](AddRequest& a, const std::string& t, const std::string&) { a.macro = t.substr(0, 257); },
         "macro: Please enter no more than 256 characters."},
        {"empty title", [](AddRequest& a, const std::string&, const std::string&) { a.title.clear(); },
         "Enter an Event Title."},
        {"start not typed as asked",
         [](AddRequest& a, const std::string&, const std::string&) { a.start = "5 Jan 2027 21:30"; },
         "the start \"5 Jan 2027 21:30\" is not of the form YYYY-MM-DD HH:MM"},
        {"no such frequency",
         [](AddRequest& a, const std::string&, const std::string&) { a.frequency = "Fortnightly"; },
         "\"Fortnightly\" is not a frequency: one of Once, Hourly, Daily, Weekdays, Weekends, Weekly, "
         "Bi-Weekly, "
         "Monthly, Yearly"},
    };
    for (const Case& c : cases) {
        m_data.clear();
        AddRequest add = request();
        c.change(add, text512, accented512);
        Result<EventSummary> added = control().add(add);
        if (!c.refusal) {
            EXPECT_TRUE(added.ok()) << c.what << ": " << (added ? "" : added.error().message);
            continue;
        }
        ASSERT_FALSE(added.ok()) << c.what;
        EXPECT_EQ(added.error().message, c.refusal) << c.what;
        EXPECT_EQ(added.error().code, kControlRefused) << c.what;
        EXPECT_TRUE(m_data.m_events.empty()) << c.what;
    }
}

TEST_F(EventControlTest, AFieldIsCheckedBeforeTheTitleAndTheTitleBeforeItsTwin) {
    ASSERT_TRUE(control().add(request()).ok());
    AddRequest twin = request("BACKUP");
    Result<EventSummary> again = control().add(twin);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message, "This event already exists.");
    twin.start = "2027-13-05 21:30";
    twin.title.clear();
    again = control().add(twin);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message, "month: Please enter an integer between 1 and 12.");
    EXPECT_EQ(m_data.m_events.size(), 1u);
}

TEST_F(EventControlTest, RemoveAsksForThePasswordBeforeTheSnoozeAndNeedsItRight) {
    bool passwordSet = true;
    m_hooks.passwordIsSet = [&] { return passwordSet; };
    m_hooks.passwordMatches = [](std::string_view typed) { return typed == "Secret"; };
    ASSERT_TRUE(control().add(request()).ok());
    m_data.m_events[0]->m_bWarningOpen = 1;
    struct Case {
        const char* password;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"", kControlPasswordRequired, "deleting an event needs the password"},
        {"secret", kControlRefused, "Password is incorrect. Access denied."},
        {"Secret", kControlRefused, "This event cannot be deleted.\nIt is currently in snooze mode."},
    };
    for (const Case& c : cases) {
        Status removed = control().remove("backup", c.password);
        ASSERT_FALSE(removed.ok()) << c.password;
        EXPECT_EQ(removed.error().code, c.code) << c.password;
        EXPECT_EQ(removed.error().message, c.message) << c.password;
    }
    m_data.m_events[0]->m_bWarningOpen = 0;
    m_catchUp["Backup"] = true;
    m_changed.clear();
    EXPECT_TRUE(control().remove("backup", "Secret").ok());
    EXPECT_TRUE(m_data.m_events.empty());
    EXPECT_FALSE(m_catchUp["Backup"]) << "a later event of that title starts without catch-up";
    EXPECT_EQ(m_changed, std::vector<std::string>{"Backup"});
    passwordSet = false;
    ASSERT_TRUE(control().add(request()).ok());
    EXPECT_TRUE(control().remove("Backup", "").ok()) << "no password, no question";
}

TEST_F(EventControlTest, EnableDisableRunAndNextFindTheEventWithoutRegardToCase) {
    AddRequest daily = request();
    daily.frequency = "Daily";
    ASSERT_TRUE(control().add(daily).ok());
    EXPECT_TRUE(control().setDisabled("BACKUP", true).ok());
    EXPECT_EQ(m_data.m_events[0]->m_bDisabled, 1);
    Result<std::vector<std::time_t>> next = control().next("backup", 3);
    ASSERT_TRUE(next.ok());
    EXPECT_TRUE(next->empty()) << "a disabled event will not run";
    EXPECT_TRUE(control().show("Backup")->nextRun.empty());
    EXPECT_TRUE(control().setDisabled("Backup", false).ok());
    next = control().next("backup", 2);
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(*next, (std::vector<std::time_t>{test::localMoment(2027, 1, 5, 21, 30),
                                               test::localMoment(2027, 1, 6, 21, 30)}));
    EXPECT_TRUE(control().run("backup").ok());
    EXPECT_EQ(m_runs, std::vector<std::string>{"Backup"});
    for (Status missing : {control().setDisabled("Nothing", true), control().run("Nothing"),
                           control().remove("Nothing", "")}) {
        ASSERT_FALSE(missing.ok());
        EXPECT_EQ(missing.error().code, kControlNotFound);
        EXPECT_EQ(missing.error().message, "there is no event titled \"Nothing\"");
    }
}

TEST_F(EventControlTest, ChangesWaitWhileTheFormIsBusyButReadingAndRunningDoNot) {
    ASSERT_TRUE(control().add(request()).ok());
    m_hooks.busy = [] { return std::optional<std::string>("a box is open"); };
    const int savesBefore = m_saves;
    Result<EventSummary> added = control().add(request("Other"));
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(added.error().message, "a box is open");
    EXPECT_FALSE(control().remove("Backup", "").ok());
    EXPECT_FALSE(control().setDisabled("Backup", true).ok());
    EXPECT_EQ(m_saves, savesBefore);
    EXPECT_EQ(control().list().size(), 1u);
    EXPECT_TRUE(control().run("Backup").ok());
}

TEST_F(EventControlTest, AFailedSaveIsSaidAndTheFormStillShowsTheEvent) {
    m_saveResult = Error::withMessage("Cannot open the event file.");
    Result<EventSummary> added = control().add(request());
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(added.error().message, "Cannot open the event file.");
    EXPECT_EQ(m_changed, std::vector<std::string>{"Backup"});
}

TEST_F(EventControlTest, WithoutARunHookOrAHistoryTheyAreRefused) {
    m_hooks.run = nullptr;
    m_hooks.setCatchUp = nullptr;
    ASSERT_TRUE(control().add(request()).ok());
    Status ran = control().run("Backup");
    ASSERT_FALSE(ran.ok());
    EXPECT_EQ(ran.error().message, "no tarvex is running to run the event");
    AddRequest add = request("Later");
    add.catchUp = true;
    Result<EventSummary> added = control().add(add);
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(added.error().message, "catch-up needs the run history, which cannot be opened");
}

} // namespace

} // namespace tarv::test
