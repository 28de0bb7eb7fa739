// Macros played by the scheduler on a throwaway display under each window manager, with the real
// shell, input and recorder. An event's macro waits for the window of the program the event
// starts, however late that shows within the wait, and plays into it; a program that shows no
// window in time gets nothing, and the wait says so on the diagnostic log. A window that shows
// while a raised program's macro is due takes none of its keys. Play from the macro manager,
// whose windows have just hidden, takes the window the focus goes to next.
#include "platform/core/poll_event_loop.h"
#include "platform/core/window_messages.h"
#include "platform/input/x11/x11_input_port.h"
#include "platform/shell/x11/x11_shell.h"
#include "platform/ui/scripted/scripted_ui.h"
#include "recorder/hooks/hook_context.h"
#include "recorder/tarvhook.h"
#include "scheduler/dialogs/macro_control.h"
#include "scheduler/dialogs/macro_library.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/event_actions.h"
#include "scheduler/engine/macro_flags.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace tarv::test {
namespace {

namespace fs = std::filesystem;

const std::string kTypingClient = TARVEX_TYPING_CLIENT;
constexpr std::uint32_t kWaitSeconds = 2;

struct NotifyWindow : WindowHandler {
    LResult handleMessage(Message message, WParam wParam, LParam) override {
        // As the main form does at the end of a playback it was told of.
        if (message == WM_RECORDER_NOTIFY && wParam == 0)
            ClearMacroPlaying();
        return 0;
    }
};

// The real library, with the play requests counted and the last one kept.
class CountingLibrary final : public MacroLibrary {
  public:
    RecorderStatus recorder(std::uint16_t command, RecorderRequest& request) override {
        if (command == REC_PLAY) {
            ++plays;
            lastPlay = request;
        }
        return m_real.recorder(command, request);
    }
    void freeMacro(std::uint16_t client, std::uint16_t macro) override { m_real.freeMacro(client, macro); }
    std::optional<MacroText> macroToText(std::uint16_t client, std::uint16_t macro,
                                         std::uint32_t timeThreshold, std::uint16_t lineWidth) override {
        return m_real.macroToText(client, macro, timeThreshold, lineWidth);
    }
    std::int16_t textToMacro(char* text, std::uint16_t ids[2], std::uint16_t errorRange[2]) override {
        return m_real.textToMacro(text, ids, errorRange);
    }
    int plays = 0;
    RecorderRequest lastPlay{};

  private:
    TarvhookMacroLibrary m_real;
};

class MacroPlayOnX11 : public ::testing::TestWithParam<WindowManager> {
  protected:
    void SetUp() override {
        setenv("TARVEX_SESSION_COMMAND", "true", 1);
        ASSERT_TRUE(m_session.ready());
        attachMessageLoop(&m_loop);
        m_shell = X11Shell::connect(m_loop, m_session.display().c_str());
        ASSERT_TRUE(m_shell);
        m_input = x11::openX11InputPort(m_loop, m_clock, m_session.display().c_str());
        ASSERT_TRUE(m_input);
        m_hooks = std::make_unique<rec::HookContext>(rec::HookPorts{m_clock, m_loop, m_boxes, *m_input});
        rec::installHookContext(m_hooks.get());
        m_notifyWindow = registerWindow(m_notify);

        ASSERT_FALSE(m_base.empty());

        m_data.m_nRecorderClient = RECORDERLOGON(16, m_notifyWindow, 0);
        ASSERT_NE(m_data.m_nRecorderClient, 0);
        std::string text = "hello";
        std::uint16_t ids[2] = {m_data.m_nRecorderClient, 0};
        std::uint16_t range[2] = {};
        ASSERT_EQ(m_library.textToMacro(text.data(), ids, range), TTM_OK);
        m_macro = ids[1];
        auto macro = std::make_unique<CMacro>();
        macro->m_strName = "Hello";
        macro->m_nSlot = m_macro;
        m_data.addMacro(std::move(macro));
        m_control = std::make_unique<MacroControl>(
            m_data, m_library, *m_shell, m_boxes, m_loop,
            [this](const std::string& line) { m_diagnostics.push_back(line); });
    }
    void TearDown() override {
        m_control.reset();
        SHUTDOWNRECORDER();
        if (m_data.m_nRecorderClient)
            FREEMACROS(m_data.m_nRecorderClient);
        unregisterWindow(m_notifyWindow);
        rec::installHookContext(nullptr);
        m_hooks.reset();
        m_input.reset();
        m_shell.reset();
        attachMessageLoop(nullptr);
    }

    void step() { m_loop.processEvents(10); }
    bool stepUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
        return waitUntil(
            done, [this] { step(); }, deadline);
    }
    ShellWindow windowOfProcess(pid_t process) {
        for (const TopLevelWindow& window : m_shell->topLevelWindows()) {
            if (window.processId == process)
                return window.window;
        }
        return 0;
    }
    // A typing client of the test's own starting, and its window once shown.
    ShellWindow startTypingClient(const fs::path& file, const std::string& title) {
        const pid_t process = m_session.startClient(kTypingClient, {file.string(), title});
        ShellWindow window = 0;
        EXPECT_TRUE(waitFor([&] { return (window = windowOfProcess(process)) != 0; }));
        return window;
    }

    XSession m_session{GetParam()};
    SystemClock m_clock;
    PollEventLoop m_loop;
    std::unique_ptr<X11Shell> m_shell;
    std::unique_ptr<InputPortBase> m_input;
    ui::ScriptedUi m_boxes;
    std::unique_ptr<rec::HookContext> m_hooks;
    NotifyWindow m_notify;
    Hwnd m_notifyWindow = 0;
    ScratchDirectory m_scratch;
    const fs::path m_base{m_scratch.path()};
    CBaseData m_data;
    CountingLibrary m_library;
    std::uint16_t m_macro = 0;
    std::vector<std::string> m_diagnostics;
    std::unique_ptr<MacroControl> m_control;
};

TEST_P(MacroPlayOnX11, AnEventsMacroWaitsForTheStartedProgramsWindowOrGivesUpWithALogLine) {
    m_control->setStartedWindowWait(kWaitSeconds);
    EventActions actions(m_data, m_clock, *m_shell, *m_control);
    actions.setLogPath((m_base / "tarvex.log").string());
    actions.setNotifyWindow(m_notifyWindow);

    // Where the keys would go if the macro did not wait: the window active when the event runs.
    const fs::path bystanderFile = m_base / "bystander.txt";
    const ShellWindow bystander = startTypingClient(bystanderFile, "Bystander");
    ASSERT_NE(bystander, 0u);

    const std::string waitSeconds = std::to_string(kWaitSeconds);
    struct Case {
        const char* title;
        // How late the client shows its window; empty: a program with no window.
        std::string delayMs;
        bool played;
    } cases[] = {
        {"Shows late", std::to_string(kWaitSeconds * 1000 - 700), true},
        {"Shows after the wait", std::to_string(kWaitSeconds * 1000 + 1500), false},
        {"Shows nothing", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(activate(*m_shell, m_loop, bystander) == true);
        m_diagnostics.clear();
        m_library.plays = 0;
        const fs::path typedInto = m_base / (std::string(c.title) + ".txt");
        CEvent event;
        event.m_strTitle = c.title;
        event.m_strCommand = c.delayMs.empty()
                                 ? std::string("sleep 10")
                                 : kTypingClient + " '" + typedInto.string() + "' Late " + c.delayMs;
        event.m_strMacro = "Hello";
        actions.runEvent(event);
        // The macro waits once the start's result is back on the loop, then plays or gives up.
        ASSERT_TRUE(stepUntil([&] { return m_control->waitingPlays() == 1; }));
        ASSERT_TRUE(stepUntil([&] { return m_control->waitingPlays() == 0; }, std::chrono::seconds(20)));
        if (c.played) {
            EXPECT_TRUE(stepUntil([&] { return readText(typedInto) == "hello"; })) << readText(typedInto);
            EXPECT_TRUE(stepUntil([] { return !IsMacroPlaying(); }));
            EXPECT_TRUE(m_diagnostics.empty());
        } else {
            EXPECT_EQ(m_diagnostics,
                      std::vector<std::string>{"event \"" + std::string(c.title) +
                                               "\": no window of the program it started appeared "
                                               "within " +
                                               waitSeconds + " seconds; its macro \"Hello\" was not played"});
        }
        EXPECT_EQ(m_library.plays, c.played ? 1 : 0);
        EXPECT_EQ(readText(bystanderFile), "") << "nothing went into the window active at the run";
    }
    // The window that came too late shows, beside the bystander and the first client, and still
    // gets nothing: no play is left to come.
    ASSERT_TRUE(waitFor([&] {
        int clients = 0;
        for (const TopLevelWindow& window : m_shell->topLevelWindows())
            clients += window.programFile == kTypingClient ? 1 : 0;
        return clients == 3;
    }));
    EXPECT_EQ(m_control->waitingPlays(), 0u);
    EXPECT_EQ(m_library.plays, 0);
}

// Two events of one minute: one starts a program, the other brings a running one forward. The
// started program's window shows about when the raised one has the focus, and takes it; each
// macro still types into its own program, and nothing into the window active before.
TEST_P(MacroPlayOnX11, AWindowShownMeanwhileTakesNoKeysOfTheRaisedProgram) {
    EventActions actions(m_data, m_clock, *m_shell, *m_control);
    actions.setLogPath((m_base / "tarvex.log").string());
    actions.setNotifyWindow(m_notifyWindow);
    // A program file of its own, so that only the raising event names it.
    const fs::path raisedProgram = m_base / "raised-client";
    fs::copy_file(kTypingClient, raisedProgram);
    const fs::path raisedFile = m_base / "raised.txt";
    const pid_t raisedProcess =
        m_session.startClient(raisedProgram.string(), {raisedFile.string(), "Raised"});
    ASSERT_TRUE(waitFor([&] { return windowOfProcess(raisedProcess) != 0; }));
    const fs::path bystanderFile = m_base / "bystander.txt";
    const ShellWindow bystander = startTypingClient(bystanderFile, "Bystander");
    ASSERT_TRUE(activate(*m_shell, m_loop, bystander) == true);

    const fs::path startedFile = m_base / "started.txt";
    CEvent start;
    start.m_strTitle = "Start";
    start.m_strCommand = kTypingClient + " '" + startedFile.string() + "' Started 100";
    start.m_strMacro = "Hello";
    CEvent raise;
    raise.m_strTitle = "Raise";
    raise.m_strCommand = raisedProgram.string();
    raise.m_strMacro = "Hello";
    actions.beginRuns();
    actions.runEvent(start);
    actions.runEvent(raise);
    actions.endRuns();

    EXPECT_TRUE(stepUntil([&] {
        return readText(startedFile) == "hello" && readText(raisedFile) == "hello";
    })) << "started: "
        << readText(startedFile) << ", raised: " << readText(raisedFile);
    EXPECT_TRUE(stepUntil([] { return !IsMacroPlaying(); }));
    EXPECT_EQ(m_library.plays, 2);
    EXPECT_EQ(readText(bystanderFile), "");
    EXPECT_TRUE(m_diagnostics.empty());
}

// The scheduler's window is active until the window manager has dealt with its hiding; the
// macro's offsets and keys are for the program that gets the focus after it.
TEST_P(MacroPlayOnX11, PlayAfterOurWindowHidesTakesTheWindowTheFocusGoesTo) {
    const fs::path typedInto = m_base / "users.txt";
    const ShellWindow users = startTypingClient(typedInto, "Users Program");
    ASSERT_NE(users, 0u);

    // A window of this process, as the macro manager is one of the scheduler's.
    Display* own = XOpenDisplay(m_session.display().c_str());
    ASSERT_TRUE(own);
    Window ours = XCreateSimpleWindow(own, DefaultRootWindow(own), 420, 300, 200, 100, 1, 0, 0);
    XTextProperty name;
    char title[] = "Ours";
    char* titles = title;
    XStringListToTextProperty(&titles, 1, &name);
    XSetWMProperties(own, ours, &name, &name, nullptr, 0, nullptr, nullptr, nullptr);
    XFree(name.value);
    long pid = getpid();
    XChangeProperty(own, ours, XInternAtom(own, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XMapWindow(own, ours);
    XSync(own, False);
    ASSERT_TRUE(waitFor([&] { return windowOfProcess(getpid()) == ours; }));
    ASSERT_TRUE(activate(*m_shell, m_loop, ours) == true);
    const std::optional<ScreenPoint> ourOrigin = m_shell->clientOrigin(ours);
    const std::optional<ScreenPoint> usersOrigin = m_shell->clientOrigin(users);
    ASSERT_TRUE(ourOrigin && usersOrigin);
    ASSERT_NE(*ourOrigin, *usersOrigin);

    XUnmapWindow(own, ours);
    XFlush(own);
    std::optional<PlayOutcome> outcome;
    m_control->playOnceSteppedAside(m_macro, m_notifyWindow, [&](PlayOutcome played) { outcome = played; });
    ASSERT_TRUE(stepUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, PlayOutcome::Playing);
    EXPECT_EQ(m_shell->activeWindow(), users) << "the window manager gave the focus to the client";
    EXPECT_EQ((ScreenPoint{m_library.lastPlay.offsetX, m_library.lastPlay.offsetY}), *usersOrigin);
    EXPECT_TRUE(stepUntil([&] { return readText(typedInto) == "hello"; })) << readText(typedInto);
    EXPECT_TRUE(stepUntil([] { return !IsMacroPlaying(); }));
    XCloseDisplay(own);
}

// Each window manager hands the focus on in a way of its own.
INSTANTIATE_TEST_SUITE_P(WindowManagers, MacroPlayOnX11,
                         ::testing::Values(WindowManager::Openbox, WindowManager::Fluxbox,
                                           WindowManager::Icewm),
                         [](const auto& info) { return std::string(windowManagerName(info.param)); });

} // namespace
} // namespace tarv::test
