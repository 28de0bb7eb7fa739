#include "platform/core/fake/virtual_time.h"
#include "platform/shell/kwin/fake/fake_kwin_scripting.h"
#include "platform/shell/kwin/kwin_script.h"
#include "platform/shell/kwin/kwin_shell.h"
#include "platform/shell/program_file.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/event.h"
#include "scheduler/engine/event_actions.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tarv::kwin {
namespace {

const std::string kIdA = "{0ad66137-b508-4dce-b021-a0772d1ac6cb}";
const std::string kIdB = "{484aaf6f-c223-41b9-9ec4-5fd0932cfadc}";
const std::string kIdC = "{11111111-2222-3333-4444-555555555555}";

TEST(KWinScriptReports, AWindowListIsReadStrictly) {
    const std::string line = kIdA + "\t4730\t0\t1\t141\t170";
    struct Case {
        const char* what;
        std::string report;
        bool parses;
    } cases[] = {
        {"one window", "tarvex-windows\n" + line, true},
        {"a final line break", "tarvex-windows\n" + line + "\n", true},
        {"no windows", "tarvex-windows", true},
        {"negative origin", "tarvex-windows\n" + kIdA + "\t1\t0\t0\t-5\t-1280", true},
        {"another report", "tarvex-activation yes", false},
        {"header with a blank", "tarvex-windows \n" + line, false},
        {"five fields", "tarvex-windows\n" + kIdA + "\t4730\t0\t1\t141", false},
        {"seven fields", "tarvex-windows\n" + line + "\t9", false},
        {"id without braces", "tarvex-windows\n0ad66137\t4730\t0\t1\t141\t170", false},
        {"flag 2", "tarvex-windows\n" + kIdA + "\t4730\t2\t1\t141\t170", false},
        {"fractional origin", "tarvex-windows\n" + kIdA + "\t4730\t0\t1\t141.5\t170", false},
        {"empty line inside", "tarvex-windows\n\n" + line, false},
        {"pid not a number", "tarvex-windows\n" + kIdA + "\tx\t0\t1\t141\t170", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseWindowList(c.report).has_value(), c.parses) << c.what;

    std::optional<std::vector<KWinWindow>> windows =
        parseWindowList("tarvex-windows\n" + line + "\n" + kIdB + "\t0\t1\t0\t-3\t7");
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 2u);
    EXPECT_EQ((*windows)[0], (KWinWindow{kIdA, 4730, false, true, {141, 170}}));
    EXPECT_EQ((*windows)[1], (KWinWindow{kIdB, 0, true, false, {-3, 7}}));
}

TEST(KWinScriptReports, ProcessNumbersOutsideARealProcessAreUnknown) {
    struct Case {
        const char* pid;
        ProcessId expected;
    } cases[] = {{"1", 1}, {"0", 0}, {"-1", 0}, {"2147483647", 2147483647}, {"2147483648", 0}};
    for (const Case& c : cases) {
        auto windows = parseWindowList("tarvex-windows\n" + kIdA + "\t" + c.pid + "\t0\t0\t0\t0");
        ASSERT_TRUE(windows) << c.pid;
        EXPECT_EQ(windows->front().processId, c.expected) << c.pid;
    }
}

TEST(KWinScriptReports, ActivationAnswers) {
    struct Case {
        const char* report;
        std::optional<Activation> expected;
    } cases[] = {
        {"tarvex-activation yes", Activation::Activated},
        {"tarvex-activation no", Activation::NotActivated},
        {"tarvex-activation missing", Activation::NoSuchWindow},
        {"tarvex-activation yes\n", std::nullopt},
        {"tarvex-activation", std::nullopt},
        {"tarvex-windows", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseActivation(c.report), c.expected) << c.report;
}

TEST(KWinScriptText, OnlyPlainNamesGoIntoAScript) {
    const ReportAddress address{":1.42", "/org/tarvex/KWinShell", "org.tarvex.KWinShell1", "Report",
                                "ab12-3"};
    std::optional<std::string> list = scriptText({ScriptKind::ListWindows, {}}, address);
    ASSERT_TRUE(list);
    EXPECT_NE(
        list->find(
            R"(callDBus(":1.42", "/org/tarvex/KWinShell", "org.tarvex.KWinShell1", "Report", "ab12-3", text))"),
        std::string::npos);
    std::optional<std::string> activate = scriptText({ScriptKind::Activate, kIdA}, address);
    ASSERT_TRUE(activate);
    EXPECT_NE(activate->find("var wanted = \"" + kIdA + "\";"), std::string::npos);

    struct Case {
        const char* what;
        std::string token;
        std::string windowId;
        bool written;
    } cases[] = {
        {"plain", "ab12-3", kIdA, true},
        {"a quote in the token", "ab\"12", kIdA, false},
        {"a line break in the token", "ab\n12", kIdA, false},
        {"a blank in the token", "ab 12", kIdA, false},
        {"an empty token", "", kIdA, false},
        {"a quote in the id", "ab12", "{0ad6\"}", false},
        {"an id without braces", "ab12", "0ad66137", false},
        {"empty braces", "ab12", "{}", false},
    };
    for (const Case& c : cases) {
        ReportAddress changed = address;
        changed.token = c.token;
        EXPECT_EQ(scriptText({ScriptKind::Activate, c.windowId}, changed).has_value(), c.written) << c.what;
    }
}

class KWinShellTest : public ::testing::Test {
  protected:
    KWinShellTest() {
        auto scripting = std::make_unique<fake::FakeKWinScripting>();
        m_kwin = scripting.get();
        m_shell = std::make_unique<KWinShell>(m_loop, std::move(scripting),
                                              [this](const std::string& line) { m_said.push_back(line); });
        m_kwin->windows() = {
            {kIdA, getpid(), false, true, {141, 170}},
            {kIdB, 0, true, false, {10, 20}},
        };
    }

    tarv::fake::VirtualEventLoop m_loop;
    fake::FakeKWinScripting* m_kwin = nullptr;
    std::unique_ptr<KWinShell> m_shell;
    std::vector<std::string> m_said;
};

TEST_F(KWinShellTest, WindowsAreListedTopmostFirstWithTheirProgramFiles) {
    std::vector<TopLevelWindow> windows = m_shell->topLevelWindows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].processId, getpid());
    EXPECT_EQ(windows[0].programFile, programFileOf(getpid()));
    EXPECT_FALSE(windows[0].programFile.empty());
    EXPECT_EQ(windows[1].processId, 0);
    EXPECT_EQ(windows[1].programFile, "") << "a window of an unknown process has no program file";
    EXPECT_NE(windows[0].window, windows[1].window);
    EXPECT_EQ(m_shell->activeWindow(), windows[0].window);
    EXPECT_EQ(m_shell->clientOrigin(windows[1].window), (ScreenPoint{10, 20}));
}

TEST_F(KWinShellTest, AWindowKeepsItsNumberAndAClosedOnesNumberIsNeverGivenAgain) {
    std::vector<TopLevelWindow> first = m_shell->topLevelWindows();
    m_kwin->windows().erase(m_kwin->windows().begin());
    m_kwin->windows().push_back({kIdC, 0, false, false, {0, 0}});
    std::vector<TopLevelWindow> second = m_shell->topLevelWindows();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].window, first[1].window);
    EXPECT_NE(second[1].window, first[0].window);
    EXPECT_NE(second[1].window, first[1].window);
    EXPECT_EQ(m_shell->clientOrigin(first[0].window), std::nullopt);

    std::optional<bool> activated;
    m_shell->bringForward(first[0].window, [&](bool done) { activated = done; });
    EXPECT_EQ(activated, false) << "the closed window";
}

TEST_F(KWinShellTest, BringingForwardUnminimisesAndActivates) {
    const ShellWindow minimised = m_shell->topLevelWindows()[1].window;
    const std::size_t requestsBefore = m_kwin->requests().size();
    std::optional<bool> activated;
    m_shell->bringForward(minimised, [&](bool done) { activated = done; });
    EXPECT_EQ(activated, true);
    ASSERT_EQ(m_kwin->requests().size(), requestsBefore + 1);
    EXPECT_EQ(m_kwin->requests().back().kind, ScriptKind::Activate);
    EXPECT_EQ(m_kwin->requests().back().windowId, kIdB);
    EXPECT_FALSE(m_kwin->windows().front().minimized);
    EXPECT_EQ(m_shell->activeWindow(), minimised);

    m_kwin->setRefusesActivation(true);
    const ShellWindow other = m_shell->topLevelWindows()[1].window;
    m_shell->bringForward(other, [&](bool done) { activated = done; });
    EXPECT_EQ(activated, false);
    EXPECT_EQ(m_shell->activeWindow(), minimised);
}

TEST_F(KWinShellTest, WithoutAnswersNothingIsListedAndThatIsSaidOnce) {
    struct Case {
        const char* what;
        bool gone;
        std::string report;
    } cases[] = {
        {"KWin gone", true, ""},
        {"a report of another kind", false, "tarvex-activation yes"},
        {"a garbled list", false, "tarvex-windows\nnonsense"},
    };
    for (const Case& c : cases) {
        auto scripting = std::make_unique<fake::FakeKWinScripting>();
        scripting->setGone(c.gone);
        scripting->setReport(c.report);
        std::vector<std::string> said;
        KWinShell shell(m_loop, std::move(scripting), [&](const std::string& line) { said.push_back(line); });
        EXPECT_TRUE(shell.topLevelWindows().empty()) << c.what;
        EXPECT_EQ(shell.activeWindow(), 0u) << c.what;
        EXPECT_EQ(said.size(), 1u) << c.what;
        if (!said.empty()) {
            EXPECT_NE(said.front().find("each start is a new one"), std::string::npos) << said.front();
        }
    }
}

class RecordingPlayer final : public EventMacroPlayer {
  public:
    void playEventMacro(const EventMacroPlay& request) override { plays.push_back(request); }
    std::vector<EventMacroPlay> plays;
};

// The running program is found by its program file and brought forward instead of started, and
// its macro plays there with the window's origin.
TEST_F(KWinShellTest, ARunningProgramIsBroughtForwardNotStartedAgain) {
    m_kwin->windows() = {
        {kIdB, 0, false, true, {0, 0}},
        {kIdA, getpid(), true, false, {141, 170}},
    };
    test::ScratchDirectory directory;
    CBaseData data;
    auto macro = std::make_unique<CMacro>();
    macro->m_strName = "Type";
    macro->m_nSlot = 0x10005;
    data.addMacro(std::move(macro));
    RecordingPlayer player;
    EventActions actions(data, m_loop.clock(), *m_shell, player);
    actions.setLogPath(directory.file("tarvex.log"));
    CEvent event;
    event.m_strTitle = "Title";
    event.m_strCommand = programFileOf(getpid());
    event.m_strMacro = "Type";
    actions.runEvent(event);

    ASSERT_EQ(player.plays.size(), 1u) << "brought forward and played, not started";
    EXPECT_EQ(player.plays[0].startedProcess, 0);
    EXPECT_EQ(player.plays[0].offset, (ScreenPoint{141, 170}));
    EXPECT_EQ(m_kwin->windows().front().id, kIdA);
    EXPECT_TRUE(m_kwin->windows().front().active);
    EXPECT_FALSE(m_kwin->windows().front().minimized);
}

} // namespace
} // namespace tarv::kwin
