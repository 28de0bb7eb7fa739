// The recorder library on a throwaway Xvfb display: keys typed by the test are recorded with
// their virtual keys and times, and the macro plays back into a client of the test.
#include "platform/core/poll_event_loop.h"
#include "platform/core/window_messages.h"
#include "platform/input/x11/x11_input_port.h"
#include "platform/ui/scripted/scripted_ui.h"
#include "recorder/hooks/hook_context.h"
#include "recorder/store/macro_block.h"
#include "recorder/store/macro_store.h"
#include "recorder/tarvhook.h"
#include "tests/recorder/macro_store_support.h"
#include "tests/support/x_session.h"
#include "tests/support/x_text_client.h"

#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstring>
#include <memory>
#include <vector>

namespace tarv::test {
namespace {

// Keeps the parameters of each WM_RECORDER_NOTIFY in order of arrival. After a recording they are
// the macro's number and the result, after a playback 0 and the result. Tests clear the list
// between operations, because a leftover entry would end the next wait at once.
struct NotifyWindow : WindowHandler {
    std::vector<std::pair<WParam, LParam>> notifications;
    LResult handleMessage(Message message, WParam wParam, LParam lParam) override {
        if (message == WM_RECORDER_NOTIFY)
            notifications.push_back({wParam, lParam});
        return 0;
    }
};

// Runs the recorder's exported calls over a real port, with the test as both its client and its
// user. m_request is shared by the helpers and tests and keeps its values from one call to the
// next, so each operation sets the fields it depends on.
class RecorderX11Test : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { s_display = new XSession(WindowManager::Absent); }
    static void TearDownTestSuite() {
        delete s_display;
        s_display = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(s_display->ready()) << "Xvfb did not start";
        attachMessageLoop(&m_loop);
        m_port = x11::openX11InputPort(m_loop, m_clock, s_display->display().c_str());
        ASSERT_TRUE(m_port);
        m_context = std::make_unique<rec::HookContext>(rec::HookPorts{m_clock, m_loop, m_boxes, *m_port});
        // RECORDER and its companions take no context argument, so the context is installed before
        // the first of them is called.
        rec::installHookContext(m_context.get());
        m_typist = XOpenDisplay(s_display->display().c_str());
        ASSERT_TRUE(m_typist);
        m_notifyWnd = registerWindow(m_notify);
        m_client = RECORDERLOGON(16, m_notifyWnd, 0);
        ASSERT_NE(m_client, 0);
        // These three fields hold for the whole test; the macro number, speed, repeat count and
        // flags are filled in for each operation.
        m_request.client = m_client;
        m_request.notifyWnd = m_notifyWnd;
        m_request.notifyMsg = WM_RECORDER_NOTIFY;
    }
    void TearDown() override {
        // The recorder is shut down and its macros are freed while the context and the port still
        // exist.
        SHUTDOWNRECORDER();
        FREEMACROS(m_client);
        // This state lives outside the fixture, so it is put back to its defaults for the next
        // test.
        rec::recorderState() = rec::RecorderState{};
        unregisterWindow(m_notifyWnd);
        // The context was built on *m_port and therefore goes before it.
        m_context.reset();
        m_textClient.reset();
        m_port.reset();
        if (m_typist)
            XCloseDisplay(m_typist);
        attachMessageLoop(nullptr);
    }

    void step() {
        m_loop.processEvents(2);
        // Only playback tests have a text client, and those that record first create it
        // afterwards.
        if (m_textClient)
            m_textClient->process();
    }
    // The typist's key with a server-side delay before it, so the recorded times are known.
    void typistKey(KeySym keysym, bool press, unsigned long delayMs = 0) {
        // The server itself waits delayMs before it acts on the event, so the gap does not depend
        // on how fast the test runs.
        XTestFakeKeyEvent(m_typist, XKeysymToKeycode(m_typist, keysym), press, delayMs);
        XFlush(m_typist);
    }
    void typistTap(KeySym keysym, unsigned long delayMs = 0) {
        typistKey(keysym, true, delayMs);
        // The delay belongs to the press alone; the release follows without one.
        typistKey(keysym, false);
    }
    void typistCtrlBreak() {
        typistKey(XK_Control_L, true);
        typistTap(XK_Pause);
        typistKey(XK_Control_L, false);
    }

    std::vector<MacroRecord> macroRecords(std::uint16_t macro) { return storedEventRecords(m_client, macro); }

    // Records what the typist types until Ctrl+Break stops the recording.
    std::uint16_t recordTyping(const std::function<void()>& typing) {
        // Goes in as 0 and comes back as the number of the new macro, which is why the request is
        // passed by address and the field is read again at the end.
        m_request.macro = 0;
        m_request.recordFlags = 1;
        EXPECT_EQ(RECORDER(REC_RECORD, 0, reinterpret_cast<std::uintptr_t>(&m_request)), RS_OK);
        typing();
        typistCtrlBreak();
        // The list must be empty when recordTyping() is called, otherwise this returns before the
        // recording has ended.
        EXPECT_TRUE(waitUntil([&] { return !m_notify.notifications.empty(); }, [&] { step(); }));
        return m_request.macro;
    }

    static XSession* s_display;
    SystemClock m_clock;
    PollEventLoop m_loop;
    ui::ScriptedUi m_boxes;
    std::unique_ptr<InputPortBase> m_port;
    std::unique_ptr<rec::HookContext> m_context;
    std::unique_ptr<TextClient> m_textClient;
    Display* m_typist = nullptr;
    NotifyWindow m_notify;
    Hwnd m_notifyWnd = 0;
    std::uint16_t m_client = 0;
    RecorderRequest m_request{};
};

XSession* RecorderX11Test::s_display = nullptr;

TEST_F(RecorderX11Test, TypedKeysAreRecordedWithVirtualKeysAndTimes) {
    ASSERT_TRUE(s_display->setLayout("us"));
    const std::uint16_t macro = recordTyping([&] {
        typistKey(XK_Shift_L, true);
        typistTap(XK_h);
        typistKey(XK_Shift_L, false);
        typistTap(XK_i, 80);
        typistTap(XK_4, 40);
    });
    ASSERT_EQ(m_notify.notifications.size(), 1u);
    EXPECT_EQ(m_notify.notifications[0].first, macro);
    EXPECT_EQ(m_notify.notifications[0].second, RS_OK);

    const std::vector<std::pair<std::uint16_t, std::uint8_t>> expected = {
        {WM_KEYDOWN, 0x10}, {WM_KEYDOWN, 'H'}, {WM_KEYUP, 'H'},   {WM_KEYUP, 0x10},
        {WM_KEYDOWN, 'I'},  {WM_KEYUP, 'I'},   {WM_KEYDOWN, '4'}, {WM_KEYUP, '4'},
    };
    std::vector<MacroRecord> records = macroRecords(macro);
    // Four keys, Shift among them, give 8 records. Neither Break nor the Ctrl press that led up to
    // it may be left at the end.
    ASSERT_EQ(records.size(), expected.size()) << "the Ctrl press before Break is trimmed";
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The unary plus passes a promoted copy of the field, so the assertion does not bind a
        // reference to the field itself.
        EXPECT_EQ(+records[i].message, expected[i].first) << i;
        EXPECT_EQ(records[i].paramL & 0xFF, expected[i].second) << i;
    }
    // Times count from the first record, not from the server's clock.
    EXPECT_EQ(+records[0].time, 0u);
    // The server held the I back 80 ms and the 4 another 40 ms.
    EXPECT_GE(records[4].time - +records[3].time, 75u);
    // Record 3 is the Shift release and record 4 the press of I. The lower bound allows 5 ms less
    // than the 80 asked for, and the upper one catches a time that is not a small difference in
    // milliseconds.
    EXPECT_LT(records[4].time - +records[3].time, 1000u);
    EXPECT_GE(records[6].time - +records[5].time, 35u);
}

TEST_F(RecorderX11Test, ARecordedMacroPlaysBackIntoAClientUnderEachLayout) {
    for (const char* layout : {"us", "de", "fr"}) {
        SCOPED_TRACE(layout);
        ASSERT_TRUE(s_display->setLayout(layout));
        // The port reads the new mapping before anything is typed.
        quietPeriodAfterSync({m_typist}, [&] { step(); });
        // A fresh connection, so the typist looks keys up in the new layout.
        XCloseDisplay(m_typist);
        m_typist = XOpenDisplay(s_display->display().c_str());
        // The previous layout's playback left its notification here, which would end the wait in
        // recordTyping() too early.
        m_notify.notifications.clear();
        const std::uint16_t macro = recordTyping([&] {
            typistTap(XK_z);
            typistTap(XK_y, 20);
            typistKey(XK_Shift_L, true);
            typistTap(XK_q);
            typistKey(XK_Shift_L, false);
            typistTap(XK_space);
            typistTap(XK_m);
        });
        std::vector<MacroRecord> records = macroRecords(macro);
        std::string keys;
        // Spells out the records as message:key pairs, so that a wrong count shows which event is
        // missing or extra.
        for (const MacroRecord& record : records)
            keys += std::to_string(record.message) + ":" + std::to_string(record.paramL & 0xFF) + " ";
        // Five taps make 10 records and the Shift around q adds 2.
        ASSERT_EQ(records.size(), 12u) << keys;

        // Created only now, so the keys typed for the recording never reached it and its text
        // comes from the playback alone.
        m_textClient = std::make_unique<TextClient>(s_display->display(), &m_loop);
        ASSERT_TRUE(m_textClient->ok());
        m_notify.notifications.clear();
        m_request.macro = macro;
        m_request.speed = 200;
        m_request.repeat = 2;
        ASSERT_EQ(RECORDER(REC_PLAY, 0, reinterpret_cast<std::uintptr_t>(&m_request)), RS_OK);
        ASSERT_TRUE(waitUntil([&] { return !m_notify.notifications.empty(); }, [&] { step(); }));
        EXPECT_EQ(m_notify.notifications[0], (std::pair<WParam, LParam>{0, RS_OK}));
        // One pass types the five characters "zyQ m" and repeat is 2, hence 10. The notification
        // can come before the client has read them all, so this is a wait of its own.
        ASSERT_TRUE(waitUntil([&] { return m_textClient->text().size() >= 10; }, [&] { step(); }));
        EXPECT_EQ(m_textClient->text(), "zyQ mzyQ m");
        // Gone before the next layout's recording, whose keys would otherwise be typed into it.
        m_textClient.reset();
        FREEMACRO(m_client, macro);
    }
}

TEST_F(RecorderX11Test, UserPauseKeepsEnterFromTheClientAndResumesOnIt) {
    ASSERT_TRUE(s_display->setLayout("us"));
    quietPeriodAfterSync({m_typist}, [&] { step(); });
    XCloseDisplay(m_typist);
    m_typist = XOpenDisplay(s_display->display().c_str());
    // A at 0 to 10, the Pause key (0x13) at 20 to 30, B at 40 to 50. The recorded Pause is what
    // makes the playback stop and wait for the user between the two letters.
    std::vector<MacroRecord> records = {
        {WM_KEYDOWN, 'A', 1, 0}, {WM_KEYUP, 'A', 1, 10},   {WM_KEYDOWN, 0x13, 1, 20},
        {WM_KEYUP, 0x13, 1, 30}, {WM_KEYDOWN, 'B', 1, 40}, {WM_KEYUP, 'B', 1, 50},
    };
    storeEventMacro(m_client, records, 0);

    m_textClient = std::make_unique<TextClient>(s_display->display(), &m_loop);
    m_request.macro = 1;
    m_request.speed = 100;
    m_request.repeat = 1;
    ASSERT_EQ(RECORDER(REC_PLAY, 0, reinterpret_cast<std::uintptr_t>(&m_request)), RS_OK);
    // Typing must wait for the pause: an earlier x could land before the a, and an earlier Enter
    // would have nothing to resume.
    ASSERT_TRUE(waitUntil([&] { return m_context->playback().userPauseActive(); }, [&] { step(); }));
    // The user's own keys reach the client during the pause; Enter does not.
    typistTap(XK_x);
    typistTap(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return !m_notify.notifications.empty(); }, [&] { step(); }));
    // The three presses are the a, the user's x and the b. An Enter that slipped through would
    // count here as well, but would then show up in the text compared below.
    ASSERT_TRUE(waitUntil([&] { return m_textClient->keyPresses() >= 3; }, [&] { step(); }));
    quietPeriodAfterSync({m_typist, m_textClient->connection()}, [&] { step(); });
    // The Pause key itself types nothing.
    EXPECT_EQ(m_textClient->text(), "axb");
}

} // namespace
} // namespace tarv::test
