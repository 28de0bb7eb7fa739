#include "scheduler/engine/event_actions.h"

#include "platform/core/fake/virtual_time.h"
#include "platform/shell/fake/fake_shell.h"
#include "scheduler/engine/base_data.h"
#include "tests/scheduler/engine/local_time_zone.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tarv::test {

namespace {

constexpr Hwnd kMainForm = 17;
const std::string kNotepad = "/usr/lib/notepad/NOTEPAD.EXE";

// A command matches the full path, the file name after the last slash, or that name cut at its
// first dot: "archive" finds archive.tar.gz, "archive.tar" does not. Case counts, arguments spoil
// the match, and the empty stem of ".hidden" never matches an empty command.
TEST(EventActionRules, ACommandNamesARunningProgramOnlyExactly) {
    struct Case {
        const char* command;
        const char* program;
        bool matches;
    } cases[] = {
        {"/usr/lib/notepad/NOTEPAD.EXE", "/usr/lib/notepad/NOTEPAD.EXE", true},
        {"NOTEPAD.EXE", "/usr/lib/notepad/NOTEPAD.EXE", true},
        {"NOTEPAD", "/usr/lib/notepad/NOTEPAD.EXE", true},
        {"notepad", "/usr/lib/notepad/NOTEPAD.EXE", false},
        {"NOTEPAD.EXE /tmp/README.TXT", "/usr/lib/notepad/NOTEPAD.EXE", false},
        {"NOTEPAD.EX", "/usr/lib/notepad/NOTEPAD.EXE", false},
        {"notepad/NOTEPAD.EXE", "/usr/lib/notepad/NOTEPAD.EXE", false},
        {"archive", "/opt/archive.tar.gz", true},
        {"archive.tar", "/opt/archive.tar.gz", false},
        {"xterm", "/usr/bin/xterm", true},
        {"", "/usr/bin/.hidden", false},
        {"", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(commandMatchesProgram(c.command, c.program), c.matches) << c.command << " / " << c.program;
}

TEST(EventActionRules, OnlyACommandThatCouldBeAProgramFileIsLookedForAmongTheWindows) {
    struct Case {
        const char* command;
        bool looked;
    } cases[] = {
        {"xterm", true},
        {"NOTEPAD.EXE C:\\README.TXT", true},
        {"/usr/bin/xterm", true},
        {"/usr/bin/xterm -e /bin/sh", true},
        {"xterm -e /bin/sh", false},
        {"tools/run", false},
        {"date >> /tmp/log", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(commandCanNameProgram(c.command), c.looked) << c.command;
    // Every program file is a full path: these could match none of them.
    for (const char* programFile : {"/usr/bin/xterm", "/tools/run", "/opt/my tools/run", "/tmp/log"}) {
        for (const Case& c : cases) {
            if (!c.looked) {
                EXPECT_FALSE(commandMatchesProgram(c.command, programFile)) << c.command;
            }
        }
    }
}

// The cut is made at the last slash of the whole command line, arguments included, so "xlogo
// /tmp/readme" gives "xlogo /tmp". With no slash, or only a leading one, the result is empty.
TEST(EventActionRules, ProgramsStartInTheDirectoryBeforeTheLastSlash) {
    struct Case {
        const char* command;
        const char* directory;
    } cases[] = {
        {"/opt/tools/clean.sh", "/opt/tools"},
        {"/opt/tools/clean.sh --all /var/tmp/x", "/opt/tools/clean.sh --all /var/tmp"},
        {"xlogo /tmp/readme", "xlogo /tmp"},
        {"tools/run", "tools"},
        {"xlogo", ""},
        {"/xlogo", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(startDirectory(c.command), c.directory) << c.command;
}

// Keeps a copy of each request and then calls onPlay while runEvent is still on the stack, which
// lets a test see the state of the log at that very moment.
class RecordingPlayer final : public EventMacroPlayer {
  public:
    void playEventMacro(const EventMacroPlay& request) override {
        plays.push_back(request);
        if (onPlay)
            onPlay();
    }
    std::vector<EventMacroPlay> plays;
    std::function<void()> onPlay;
};

// Members are built in declaration order before the constructor body runs: the log path needs the
// directory, and m_actions needs the data, clock, shell and player. Keep m_actions last.
class EventActionsTest : public ::testing::Test {
  protected:
    EventActionsTest() {
        // This moment is the one logOf spells out as 07/10/95 and 09:00 AM; change both together.
        m_loop.clock().setNow(test::localMoment(1995, 7, 10, 9, 0));
        m_actions.setNotifyWindow(kMainForm);
        m_actions.setLogPath(m_log);
        m_data.m_nRecorderClient = 3;
        m_shell.addWindow({101, "/usr/bin/xterm", {0, 0}, false});
        // Two windows of one program show that the first match is taken, and its odd position
        // shows where the macro offset comes from.
        m_shell.addWindow({102, kNotepad, {120, 80}, true});
        m_shell.addWindow({103, kNotepad, {300, 300}, false});
        m_shell.addWindow({104, "", {0, 0}, false});
        // The active window differs from the matching one, so a target of 102 can't come from the
        // focus.
        m_shell.setActiveWindow(101);
    }

    CEvent event(std::string command, std::string macro = {}) {
        CEvent made;
        made.m_strTitle = "Title";
        made.m_strCommand = std::move(command);
        made.m_strMacro = std::move(macro);
        return made;
    }
    // Names need not be unique; a second macro of the same name is simply added after the first.
    void addMacro(std::string name, std::int32_t slot) {
        auto entry = std::make_unique<CMacro>();
        entry->m_strName = std::move(name);
        entry->m_nSlot = slot;
        m_data.addMacro(std::move(entry));
    }
    std::string log() const { return test::readText(m_log); }
    // One log record is four lines, each ended by CR LF. Records are appended, so two runs are
    // expected as two of these joined.
    std::string logOf(const std::string& command) const {
        return "Title\r\n" + command + "\r\n07/10/95\r\n09:00 AM\r\n";
    }

    test::ScopedTimeZone m_zone{"UTC"};
    fake::VirtualEventLoop m_loop;
    ScratchDirectory m_directory;
    std::string m_log = m_directory.file("tarvex.log");
    CBaseData m_data;
    fake::FakeShell m_shell;
    RecordingPlayer m_player;
    EventActions m_actions{m_data, m_loop.clock(), m_shell, m_player};
};

// For a program that already has a window the order is bring forward, log, play.
TEST_F(EventActionsTest, ARunningProgramIsBroughtForwardThenLoggedThenGetsItsMacro) {
    // 0x10005 has 1 in its high word and 5 in its low word; the play request must carry 5.
    addMacro("Type", 0x10005);
    // "unset" tells a hook that never ran from a log that was still empty.
    std::string logAtPlay = "unset";
    m_player.onPlay = [&] { logAtPlay = log(); };
    CEvent run = event("NOTEPAD", "Type");
    m_actions.runEvent(run);

    EXPECT_TRUE(m_shell.starts().empty()) << "no second copy";
    EXPECT_EQ(m_shell.broughtForward(), std::vector<ShellWindow>{102})
        << "the first matching window, minimised or not";
    EXPECT_FALSE(m_shell.windows().front().minimized);
    EXPECT_EQ(log(), logOf("NOTEPAD"));
    EXPECT_EQ(logAtPlay, logOf("NOTEPAD")) << "logged before the macro plays";

    ASSERT_EQ(m_player.plays.size(), 1u);
    const EventMacroPlay& play = m_player.plays[0];
    EXPECT_EQ(play.client, 3);
    EXPECT_EQ(play.macro, 5) << "the low word of the slot";
    EXPECT_EQ(play.targetWindow, 102u) << "the window brought forward";
    EXPECT_EQ(play.startedProcess, 0);
    EXPECT_EQ(play.eventTitle, "Title");
    EXPECT_EQ(play.macroName, "Type");
    EXPECT_EQ(play.offset, (ScreenPoint{120, 80}));
    EXPECT_EQ(play.speed, 200);
    EXPECT_EQ(play.repeat, 1);
    EXPECT_FALSE(play.showStopped);
    EXPECT_EQ(play.notifyWindow, kMainForm);
    EXPECT_EQ(play.notifyMessage, 0x0464u);
}

TEST_F(EventActionsTest, TheRunsOfOneDueCheckReadTheWindowListOnce) {
    m_actions.beginRuns();
    for (const char* command : {"NOTEPAD", "notepad", "NOTEPAD"}) {
        CEvent run = event(command);
        m_actions.runEvent(run);
    }
    m_actions.endRuns();
    EXPECT_EQ(m_shell.windowListings(), 1);
    EXPECT_EQ(m_shell.broughtForward().size(), 2u) << "both runs of the running program found it";
    EXPECT_EQ(m_shell.starts().size(), 1u);

    CEvent alone = event("NOTEPAD");
    m_actions.runEvent(alone);
    EXPECT_EQ(m_shell.windowListings(), 2) << "a run outside a due check reads the list afresh";

    CEvent withPath = event("date >> /tmp/log");
    m_actions.runEvent(withPath);
    EXPECT_EQ(m_shell.windowListings(), 2) << "no program file can be this command";
    EXPECT_EQ(m_shell.starts().size(), 2u);
}

// A command that fails the exact match is started as it stands. The second one also shows the
// directory rule cutting inside an argument, giving "NOTEPAD.EXE /tmp".
TEST_F(EventActionsTest, OtherSpellingsStartANewCopy) {
    for (const char* command : {"notepad", "NOTEPAD.EXE /tmp/README.TXT", "NOTEPAD.EX"}) {
        CEvent run = event(command);
        m_actions.runEvent(run);
    }
    ASSERT_EQ(m_shell.starts().size(), 3u);
    EXPECT_EQ(m_shell.starts()[1].commandLine, "NOTEPAD.EXE /tmp/README.TXT");
    EXPECT_EQ(m_shell.starts()[1].workingDirectory, "NOTEPAD.EXE /tmp");
    EXPECT_TRUE(m_shell.broughtForward().empty());
}

// A started program reverses the order used for a running one: the macro is requested first and
// the record is written after. As no window exists yet, the request carries the process id in
// place of a target window.
TEST_F(EventActionsTest, AStartedProgramGetsItsMacroBeforeTheLogRecord) {
    addMacro("Type", 9);
    std::string logAtPlay = "unset";
    m_player.onPlay = [&] { logAtPlay = log(); };
    CEvent run = event("/opt/tools/clean.sh --all", "Type");
    m_actions.runEvent(run);

    ASSERT_EQ(m_shell.starts().size(), 1u);
    EXPECT_EQ(m_shell.starts()[0].workingDirectory, "/opt/tools");
    EXPECT_EQ(logAtPlay, "");
    EXPECT_EQ(log(), logOf("/opt/tools/clean.sh --all"));
    ASSERT_EQ(m_player.plays.size(), 1u);
    EXPECT_EQ(m_player.plays[0].targetWindow, 0u) << "not whatever is active: the program's window is not up";
    EXPECT_EQ(m_player.plays[0].startedProcess, m_shell.lastStartedProcess());
    EXPECT_NE(m_player.plays[0].startedProcess, 0);
    EXPECT_EQ(m_player.plays[0].macro, 9);
}

TEST_F(EventActionsTest, ARaisedWindowsMacroWaitsUntilTheStartsOfItsDueCheckAreTold) {
    // Until its start is told, the player cannot know that a window is coming which will take
    // the focus from the raised one.
    addMacro("Type", 9);
    m_shell.holdStartReports(true);
    m_actions.beginRuns();
    CEvent started = event("xlogo", "Type");
    CEvent failed = event("no-such-program", "Type");
    CEvent raised = event("NOTEPAD", "Type");
    m_actions.runEvent(started);
    m_shell.setStartResult(kStartFileNotFound);
    m_actions.runEvent(failed);
    m_actions.runEvent(raised);
    m_actions.endRuns();
    EXPECT_EQ(m_shell.broughtForward(), std::vector<ShellWindow>{102});
    EXPECT_TRUE(m_player.plays.empty()) << "both starts are still under way";

    ASSERT_EQ(m_shell.reportHeldStarts(), 2u);
    ASSERT_EQ(m_player.plays.size(), 2u);
    EXPECT_NE(m_player.plays[0].startedProcess, 0) << "the started program's first";
    EXPECT_EQ(m_player.plays[1].targetWindow, 102u) << "then the raised window's, once no start is untold";

    m_shell.setStartResult(kStartSucceeded);
    CEvent alone = event("NOTEPAD", "Type");
    m_actions.runEvent(alone);
    EXPECT_EQ(m_player.plays.size(), 3u) << "no start under way: at once";
}

// The attempt itself is still counted by the shell, but a start that fails ends the run before the
// macro and the log record.
TEST_F(EventActionsTest, AFailedStartIsNeitherLoggedNorPlayed) {
    addMacro("Type", 9);
    m_shell.setStartResult(kStartFileNotFound);
    CEvent run = event("no-such-program", "Type");
    m_actions.runEvent(run);
    EXPECT_EQ(m_shell.starts().size(), 1u);
    EXPECT_EQ(access(m_log.c_str(), F_OK), -1);
    EXPECT_TRUE(m_player.plays.empty());
}

// Macro names are compared with case, and all matches play in list order: slots 1 and 3, not
// "TYPE" in slot 2.
TEST_F(EventActionsTest, EveryMacroOfTheExactNamePlays) {
    addMacro("Type", 1);
    addMacro("TYPE", 2);
    addMacro("Type", 3);
    addMacro("Other", 4);
    CEvent run = event("xterm", "Type");
    m_actions.runEvent(run);
    ASSERT_EQ(m_player.plays.size(), 2u);
    EXPECT_EQ(m_player.plays[0].macro, 1);
    EXPECT_EQ(m_player.plays[1].macro, 3);

    m_player.plays.clear();
    CEvent unknown = event("xterm", "Missing");
    m_actions.runEvent(unknown);
    EXPECT_TRUE(m_player.plays.empty());
    EXPECT_EQ(log(), logOf("xterm") + logOf("xterm")) << "the run stands without its macro";
}

// Each command must reach the shell as its own session word, with the record already on disk,
// since nothing can be relied on to run after the session ends.
TEST_F(EventActionsTest, SpecialFunctionsAreLoggedBeforeTheSessionEnds) {
    addMacro("Type", 1);
    struct Case {
        const char* command;
        const char* word;
    } cases[] = {
        {":Restart Computer", "reboot"},
        {":Restart Windows", "restart-session"},
        {":Exit Windows", "logout"},
    };
    for (const Case& c : cases) {
        // Starting each pass without a log keeps the comparison to a single record.
        std::remove(m_log.c_str());
        std::string logAtEnd = "unset";
        // The observer captures this pass's logAtEnd by reference, so each pass installs its own
        // before runEvent.
        m_shell.setObserver([&](const std::string& call) {
            if (call.starts_with("end "))
                logAtEnd = log();
        });
        CEvent run = event(c.command, "Type");
        m_actions.runEvent(run);
        EXPECT_EQ(m_shell.sessionEnds().back(), c.word);
        EXPECT_EQ(logAtEnd, logOf(c.command)) << c.command;
    }
    EXPECT_EQ(m_shell.sessionEnds().size(), 3u);
    EXPECT_TRUE(m_shell.starts().empty());
    EXPECT_TRUE(m_player.plays.empty()) << "a special function never plays a macro";
}

TEST_F(EventActionsTest, ALogThatCannotBeWrittenIsToldOnceUntilARecordGetsThrough) {
    std::vector<std::string> told;
    m_actions.setLogFailureReporter([&](const std::string& line) { told.push_back(line); });
    auto run = [&] {
        CEvent special = event(":Exit Windows");
        m_actions.runEvent(special);
    };
    // A directory in the log's place: no record can be appended.
    std::filesystem::create_directory(m_log);
    run();
    run();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("the log record of \"Title\" was not written (" + m_log + ": Is a directory)"),
              std::string::npos)
        << told[0];
    std::filesystem::remove(m_log);
    run();
    EXPECT_EQ(told.size(), 1u) << "a record written says nothing";
    std::filesystem::remove(m_log);
    std::filesystem::create_directory(m_log);
    run();
    run();
    EXPECT_EQ(told.size(), 2u) << "a new failure after a record got through is told again";
    EXPECT_EQ(m_shell.sessionEnds().size(), 5u) << "the runs go on";
}

// Special functions match by exact text, so a change of case or a trailing space is enough to
// miss. A leading colon is not stripped either: ":xterm" does not fall back to running xterm.
TEST_F(EventActionsTest, OtherColonCommandsDoNothingAtAll) {
    for (const char* command : {":exit windows", ":Restart", ":Exit Windows ", ":", ":xterm"}) {
        CEvent run = event(command);
        m_actions.runEvent(run);
    }
    EXPECT_TRUE(m_shell.calls().empty());
    EXPECT_EQ(access(m_log.c_str(), F_OK), -1);
}

} // namespace

} // namespace tarv::test
