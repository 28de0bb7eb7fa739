// GNOME's backends on a headless GNOME Shell: the window list extension finds native windows and
// brings one forward, and the RemoteDesktop portal types into them once the user allowed it.
#include "platform/core/clock.h"
#include "platform/core/poll_event_loop.h"
#include "platform/input/injecting_input_port.h"
#include "platform/input/portal/portal_injector.h"
#include "platform/input/portal/seat_keymap.h"
#include "platform/input/portal/window_focus.h"
#include "platform/shell/gnome/gnome_shell.h"
#include "tests/support/gnome_session.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace tarv::test {
namespace {

int countLines(const std::string& text, const std::string& line) {
    int count = 0;
    std::size_t at = 0;
    while ((at = text.find(line + "\n", at)) != std::string::npos) {
        if (at == 0 || text[at - 1] == '\n')
            ++count;
        at += line.size();
    }
    return count;
}

// Whether the last word of the client's log about the keyboard focus is that it came.
bool hasKeyboard(const std::string& log) {
    bool focused = false;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line == "focus" || line == "unfocus")
            focused = line == "focus";
    }
    return focused;
}

// The letters the client's log says it received, in order.
std::string typedText(const std::string& log) {
    std::string text;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind, code, state, time, received, typed;
        if (words >> kind >> code >> state >> time >> received >> typed && kind == "key" && state == "down")
            text += typed;
    }
    return text;
}

class GnomeBackends : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_session =
            new GnomeSession(GnomeCompositor::GnomeShell, {{kWindowListExtension, TARVEX_GNOME_EXTENSION}});
    }
    static void TearDownTestSuite() {
        delete s_session;
        s_session = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_session->ready()) << s_session->why(); }

    // A native client, waited for until the shell lists its window. GNOME gives a window that no
    // activation brought no keyboard, so it may not have it.
    struct Client {
        std::string log;
        ShellWindow window = 0;
    };
    Client startClient(Shell& shell, const std::string& name) {
        Client client{m_scratch.file(name + ".log")};
        const pid_t pid = s_session->startClient(TARVEX_WAYLAND_TEXT_CLIENT, {client.log, "tarvex-" + name});
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(waitFor([&] {
            for (const TopLevelWindow& window : shell.topLevelWindows()) {
                if (window.processId == pid && window.programFile == TARVEX_WAYLAND_TEXT_CLIENT)
                    client.window = window.window;
            }
            return client.window != 0;
        }));
        return client;
    }

    // Brings the client forward and waits until it has the keyboard.
    static void focus(Shell& shell, const Client& client) {
        bool activated = false;
        shell.bringForward(client.window, [&](bool done) { activated = done; });
        EXPECT_TRUE(activated);
        EXPECT_EQ(shell.activeWindow(), client.window);
        EXPECT_TRUE(waitFor([&] { return hasKeyboard(readText(client.log)); })) << client.log << ":\n"
                                                                                << readText(client.log);
    }

    static GnomeSession* s_session;
    ScratchDirectory m_scratch;
    PollEventLoop m_loop;
    SystemClock m_clock;
};

GnomeSession* GnomeBackends::s_session = nullptr;

TEST_F(GnomeBackends, TheExtensionListsNativeWindowsWithTheirProgramAndBringsOneForward) {
    auto shell = GnomeShell::connect(m_loop);
    ASSERT_TRUE(shell.ok()) << shell.error().message;
    const Client first = startClient(**shell, "first");
    const Client second = startClient(**shell, "second");
    ASSERT_NE(first.window, 0u);
    ASSERT_NE(second.window, 0u);
    focus(**shell, second);
    EXPECT_EQ((*shell)->topLevelWindows().front().window, second.window) << "topmost first";
    focus(**shell, first);
    EXPECT_EQ((*shell)->topLevelWindows().front().window, first.window);
    EXPECT_TRUE((*shell)->clientOrigin(first.window).has_value());
    EXPECT_FALSE((*shell)->clientOrigin(0).has_value());
    bool activated = true;
    (*shell)->bringForward(0, [&](bool done) { activated = done; });
    EXPECT_FALSE(activated) << "no window has the id 0";
}

TEST_F(GnomeBackends, ThePortalTypesInTheUsersLayoutOnceTheDialogIsAnswered) {
    auto shell = GnomeShell::connect(m_loop);
    ASSERT_TRUE(shell.ok()) << shell.error().message;
    const Client client = startClient(**shell, "typing");
    focus(**shell, client);
    const std::string& log = client.log;
    portal::PortalSettings settings;
    settings.tokenPath = m_scratch.file("remote-desktop.token");
    auto keymap = portal::userKeymap();
    ASSERT_TRUE(keymap.ok());
    settings.keymap = std::move(*keymap);
    // As tarvex plays on GNOME: the keys wait until the dialog has given the client its keyboard back.
    settings.focusedWindow = portal::windowListFocus();
    std::vector<std::string> said;
    settings.say = [&](const std::string& line) { said.push_back(line); };
    auto injector = portal::openPortalInjector(std::move(settings));
    ASSERT_TRUE(injector.ok()) << injector.error().message;
    InjectingInputPort port(m_loop, m_clock, std::move(*injector));

    // The dialog takes the keyboard from the client while the play waits for it.
    std::thread user([&] {
        if (waitFor([&] { return countLines(readText(log), "unfocus") >= 1; }, std::chrono::seconds(20)))
            s_session->answerConsentDialog();
    });
    const std::vector<EventMsg> records = {
        {WM_KEYDOWN, VK_SHIFT | 42 << 8, 1, 0},
        {WM_KEYDOWN, 'H' | 35 << 8, 1, 0},
        {WM_KEYUP, 'H' | 35 << 8, 1, 0},
        {WM_KEYUP, VK_SHIFT | 42 << 8, 1, 0},
        {WM_KEYDOWN, 'I', 1, 0},
        {WM_KEYUP, 'I', 1, 0},
        {WM_KEYDOWN, '1' | 2 << 8, 1, 0},
        {WM_KEYUP, '1' | 2 << 8, 1, 0},
    };
    std::size_t next = 0;
    HookHandle hook = 0;
    hook = port.installJournalPlaybackHook([&](int code, WParam, EventMsg* event) -> LResult {
        if (code == HC_GETNEXT && next < records.size()) {
            *event = records[next];
            event->time = m_clock.tickCount();
        } else if (code == HC_SKIP && ++next == records.size()) {
            port.removeHook(hook);
        }
        return 0;
    });
    EXPECT_TRUE(waitUntil([&] { return !port.playbackHookInstalled(); }, [&] { m_loop.processEvents(5); },
                          std::chrono::seconds(40)));
    user.join();
    EXPECT_TRUE(waitFor([&] { return typedText(readText(log)) == "Hi1"; })) << readText(log);
    EXPECT_TRUE(said.empty()) << said.front();
}

} // namespace
} // namespace tarv::test
