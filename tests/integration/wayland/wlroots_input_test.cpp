// Macros played through sway's virtual keyboard and pointer into a native Wayland window.
#include "platform/core/clock.h"
#include "platform/core/poll_event_loop.h"
#include "platform/input/injecting_input_port.h"
#include "platform/input/wayland/wlroots_injector.h"
#include "platform/shell/sway/sway_shell.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/sway_session.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>

namespace tarv::test {
namespace {

// A file that does not exist yet reads as an empty string, so pollers can call this before the
// client has written its first line.
std::string readLog(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class WlrootsInput : public ::testing::Test {
  protected:
    // Brings the parts up in the order they depend on each other: the compositor, then the text
    // client inside it, then the injector and the port around it. Each step is asserted before the
    // next, so a failure names the part that did not come up.
    void start(SwayOptions options) {
        m_sway = std::make_unique<SwaySession>(options);
        ASSERT_TRUE(m_sway->ready()) << m_sway->why();
        m_log = m_scratch.file("client.log");
        ASSERT_GT(m_sway->startClient(TARVEX_WAYLAND_TEXT_CLIENT, {m_log, "tarvex-typing"}), 0);
        // Keys go to the focused window, so nothing may be played until the client has logged that
        // it has the focus.
        ASSERT_TRUE(waitFor([&] { return readLog(m_log).find("focus") != std::string::npos; }))
            << readLog(m_log);
        auto injector = wl::openWlrootsInjector(m_loop);
        ASSERT_TRUE(injector.ok()) << injector.error().message;
        m_port = std::make_unique<InjectingInputPort>(m_loop, m_clock, std::move(*injector));
    }

    // Plays the records at full speed through a playback procedure, as the recorder does.
    void play(const std::vector<EventMsg>& records) {
        // The hook captures both locals by reference and must not outlive this call, which is why
        // the function then runs the loop until the hook is gone.
        std::size_t next = 0;
        HookHandle hook = 0;
        hook = m_port->installJournalPlaybackHook([&](int code, WParam, EventMsg* event) -> LResult {
            // HC_GETNEXT reads the current record without moving on, and HC_SKIP alone advances.
            // With two records, the skips raise next to 1 and then to 2, and the second one
            // removes the hook.
            if (code == HC_GETNEXT && next < records.size()) {
                *event = records[next];
                // Stamping the record with the present tick makes it due at once, whatever time it
                // was built with.
                event->time = m_clock.tickCount();
            } else if (code == HC_SKIP && ++next == records.size()) {
                m_port->removeHook(hook);
            }
            return 0;
        });
        ASSERT_TRUE(
            waitUntil([&] { return !m_port->playbackHookInstalled(); }, [&] { m_loop.processEvents(5); }));
        EXPECT_EQ(m_port->unavailableReason(), "");
    }

    static EventMsg key(std::uint8_t vk, bool down, std::uint8_t scan = 0) {
        // The virtual key sits in the low byte and the scan code in the high one: 'Q' (0x51) with
        // scan 16 gives 0x1051. Scan 0 marks a compiled key.
        return EventMsg{down ? WM_KEYDOWN : WM_KEYUP, static_cast<std::uint16_t>(vk | scan << 8), 1, 0};
    }
    static std::vector<EventMsg> tap(std::uint8_t vk, std::uint8_t scan = 0) {
        return {key(vk, true, scan), key(vk, false, scan)};
    }
    static std::vector<EventMsg> join(std::initializer_list<std::vector<EventMsg>> parts) {
        std::vector<EventMsg> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    }

    ScratchDirectory m_scratch;
    std::unique_ptr<SwaySession> m_sway;
    std::string m_log;
    PollEventLoop m_loop;
    SystemClock m_clock;
    // Declared last and so destroyed first, while the loop, the clock and the compositor still
    // exist.
    std::unique_ptr<InputPortBase> m_port;
};

// German has '@' on AltGr+Q, so the compiled Shift+2 and the recorded AltGr+Q both have to give
// it. That is why the expected text holds two of them before the euro sign.
TEST_F(WlrootsInput, KeysTypeInTheSeatsLayoutAltGrIncluded) {
    start({"de", "", ""});
    // "Hi @" as the macro language compiles it, then de's own AltGr+Q and AltGr+E as recorded.
    play(join({{key(VK_SHIFT, true)},
               tap('H'),
               {key(VK_SHIFT, false)},
               tap('I'),
               tap(VK_SPACE),
               {key(VK_SHIFT, true)},
               tap('2'),
               {key(VK_SHIFT, false)},
               {key(VK_RMENU, true, 100)},
               tap('Q', 16),
               tap('E', 18),
               {key(VK_RMENU, false, 100)}}));
    EXPECT_TRUE(waitFor([&] { return textTyped(m_log) == "Hi @@€"; })) << readLog(m_log);
}

TEST_F(WlrootsInput, MouseRecordsLandWhereTheWindowsOriginPutsThem) {
    start({"us", "", ""});
    auto shell = SwayShell::connect(m_loop);
    ASSERT_TRUE(shell.ok()) << shell.error().message;
    const ShellWindow window = (*shell)->activeWindow();
    ASSERT_NE(window, 0u);
    std::optional<ScreenPoint> origin = (*shell)->clientOrigin(window);
    ASSERT_TRUE(origin);
    // Records carry screen coordinates while the client logs its own, so each point is shifted by
    // the window's origin.
    auto at = [&](std::uint16_t message, int x, int y) {
        return EventMsg{message, static_cast<std::uint16_t>(origin->x + x),
                        static_cast<std::uint16_t>(origin->y + y), 0};
    };
    // The press comes one pixel away from the move, so the log shows that a button record takes
    // the pointer to its place first.
    play({at(WM_MOUSEMOVE, 30, 40), at(WM_LBUTTONDOWN, 31, 41), at(WM_LBUTTONUP, 31, 41),
          at(WM_RBUTTONDOWN, 5, 6), at(WM_RBUTTONUP, 5, 6)});
    const std::vector<std::string> expected = {"pointer 30 40", "pointer 31 41", "button 272 down",
                                               "button 272 up", "pointer 5 6",   "button 273 down"};
    EXPECT_TRUE(waitFor([&] {
        const std::string log = readLog(m_log);
        std::size_t at = 0;
        for (const std::string& part : expected) {
            // Each search starts where the last match was found, so the parts must come in this
            // order, though other lines may stand between them.
            at = log.find(part, at);
            if (at == std::string::npos)
                return false;
        }
        return log.find("button 273 up") != std::string::npos;
    })) << readLog(m_log);
}

} // namespace
} // namespace tarv::test
