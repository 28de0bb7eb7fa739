// The macro dialogs on the real recorder library, its hooks on the fake input port: a macro
// recorded through the manager from keys the user types, edited as text, played back.
#include "platform/input/fake/fake_input_port.h"
#include "platform/ui/qt/qt_dialog.h"
#include "recorder/hooks/hook_context.h"
#include "scheduler/dialogs/end_recording_dlg.h"
#include "tests/scheduler/dialogs/macro_dialog_fixture.h"

#include <QPlainTextEdit>

namespace tarv::test {
namespace {

using namespace res;
using ui::IDCANCEL;
using ui::IDOK;

// The base constructor needs the library before the derived fixture has members of its own, so it
// is a function static, shared by the tests of one process.
TarvhookMacroLibrary& realLibrary() {
    static TarvhookMacroLibrary library;
    return library;
}

// Plays the main window that the recorder library reports to and keeps the messages in order of
// arrival.
struct MainClientWindow final : WindowHandler {
    std::vector<Message> received;
    LResult handleMessage(Message message, WParam, LParam) override {
        received.push_back(message);
        return 0;
    }
};

// Swaps the fake library for the real one. Keys go in through the fake input port, time passes
// only when a test advances the loop, and the recorder's shared state is set up and cleared around
// each test.
class LibraryFlowTest : public MacroDialogTest {
  protected:
    // The order counts: the hook context is in place before the logon, and the window is
    // registered first because the logon takes its handle.
    LibraryFlowTest() : MacroDialogTest(&realLibrary()) {
        rec::installHookContext(&context);
        mainWnd = registerWindow(mainClient);
        QUORLMAIN(mainWnd);
        // Replaces the 2 set by the base fixture. A result of 0 means the logon failed, which the
        // first test checks before it goes on.
        data.m_nRecorderClient = RECORDERLOGON(16, mainWnd, 0);
        loop.clock().setTickCount(100000);
    }
    // Undoes the constructor while its parts still exist. The pump delivers what the shutdown left
    // posted, before the window and the context go. The recorder state lives outside the fixture,
    // so it is reset to keep one test from seeing another's macros.
    ~LibraryFlowTest() override {
        SHUTDOWNRECORDER();
        loop.pump();
        FREEMACROS(data.m_nRecorderClient);
        rec::recorderState() = rec::RecorderState{};
        rec::installHookContext(nullptr);
        unregisterWindow(mainWnd);
    }

    // Each key is down for 30 ms and up for 30 ms of virtual time, so {'H', 'I'} takes 120 ms. The
    // values are virtual key codes; without Shift they come back as the text "hi".
    void type(std::initializer_list<std::uint8_t> keys) {
        for (std::uint8_t key : keys) {
            input.keyDown(key);
            loop.advance(30);
            input.keyUp(key);
            loop.advance(30);
        }
    }
    std::string textOf(std::uint16_t macro) {
        std::optional<MacroText> text = library.macroToText(data.m_nRecorderClient, macro, 0xFFFFFFFF, 100);
        return text ? text->text : "<none>";
    }
    // Takes the text by value because the library wants a writable buffer. The second id goes in
    // as 0 for a new macro and comes back as its number.
    std::uint16_t compile(std::string text) {
        std::uint16_t ids[2] = {data.m_nRecorderClient, 0};
        std::uint16_t range[2] = {0, 0};
        EXPECT_EQ(library.textToMacro(text.data(), ids, range), 0) << text;
        return ids[1];
    }
    // The casts are unchecked and hold only for a Qt window whose text control is a
    // QPlainTextEdit. Qt returns line breaks in selectedText as paragraph separators, so compare
    // selections within one line.
    static std::string selectionOf(ui::DialogWindow& editor) {
        auto* edit =
            static_cast<QPlainTextEdit*>(static_cast<ui::QtDialogWindow&>(editor).control(IDC_EDIT_TEXT));
        return edit->textCursor().selectedText().toStdString();
    }
    // Counts key-downs only, so a key pressed and released appears once. The low byte of paramL is
    // the virtual key code.
    std::vector<std::uint8_t> keysPressed() const {
        std::vector<std::uint8_t> keys;
        for (const auto& injection : input.injections())
            if (injection.event.message == WM_KEYDOWN)
                keys.push_back(static_cast<std::uint8_t>(injection.event.paramL & 0xFF));
        return keys;
    }

    // Declared before the context, which takes it and so needs it built first.
    fake::FakeInputPort input{loop};
    rec::HookContext context{{loop.clock(), loop, boxes, input}};
    MainClientWindow mainClient;
    Hwnd mainWnd = 0;
};

// Takes one macro through three manager runs: recorded as "hi", edited into a new macro with a
// second line, then played. Nested windows are queued before runManager because the click that
// opens them does not return until they close.
TEST_F(LibraryFlowTest, RecordEditAndPlayAMacro) {
    ASSERT_NE(data.m_nRecorderClient, 0);
    // Recorded from the keys typed while the End Recording window is up.
    thenModal([&](ui::DialogWindow& endRecording) {
        loop.pump();
        type({'H', 'I'});
        endRecording.click(IDCANCEL);
        return -1;
    });
    runManager("", [&](ui::DialogWindow& w) {
        w.setText(IDC_MACRO_LIST, "Greeting");
        w.click(IDC_MACRO_RECORD);
        loop.pump();
        w.click(IDCANCEL);
    });
    ASSERT_EQ(data.m_macros.size(), 1u);
    // The slot is wider than 16 bits, and the library takes its low word as the macro number.
    const std::uint16_t recorded = static_cast<std::uint16_t>(data.m_macros[0]->m_nSlot);
    ASSERT_NE(recorded, 0);
    EXPECT_FALSE(IsMacroRecording());
    EXPECT_EQ(textOf(recorded), "hi");

    // The real compiler's error range selects exactly the word it refused.
    thenModal([&](ui::DialogWindow& editor) {
        EXPECT_EQ(editor.text(IDC_EDIT_TEXT), "hi");
        // The bad word is on the second line, so a range that counted the line break as two
        // characters would select one character too far. The refused Save leaves the editor open
        // for the next try.
        editor.setText(IDC_EDIT_TEXT, "hi\n_bogus now");
        editor.click(IDC_EDIT_SAVE);
        EXPECT_EQ(editor.text(IDC_EDIT_STATUS), " Error: Not a keyword.");
        EXPECT_EQ(selectionOf(editor), "_bogus");
        editor.setText(IDC_EDIT_TEXT, "hi\n_home");
        editor.click(IDC_EDIT_SAVE);
        EXPECT_EQ(editor.text(IDC_EDIT_STATUS), " Compile successful.");
        return IDOK;
    });
    runManager("Greeting", [&](ui::DialogWindow& w) {
        w.click(IDC_MACRO_EDIT);
        w.click(IDCANCEL);
    });
    // An edit does not change a macro in place: the text is compiled under a new number and the
    // old macro is freed. The text read back has a carriage return and line feed, and a space
    // after the keyword.
    const std::uint16_t edited = static_cast<std::uint16_t>(data.m_macros[0]->m_nSlot);
    EXPECT_NE(edited, recorded);
    EXPECT_EQ(textOf(edited), "hi\r\n_home ");
    EXPECT_EQ(textOf(recorded), "") << "the macro it replaced is gone from the store";

    // Played into the active window while the manager and the form wait out of sight.
    input.clearCaptures();
    runManager("", [&](ui::DialogWindow& w) {
        w.click(IDC_MACRO_PLAY);
        EXPECT_FALSE(w.isVisible());
        EXPECT_TRUE(IsMacroPlaying());
        // Playback runs on virtual time, so nothing is injected until the loop advances; five
        // seconds are enough for these four keys.
        loop.advance(5000);
        EXPECT_TRUE(w.isVisible()) << "back once the playback ended";
        EXPECT_TRUE(formWindow->isVisible());
        EXPECT_FALSE(IsMacroPlaying());
        w.click(IDCANCEL);
    });
    EXPECT_EQ(keysPressed(), (std::vector<std::uint8_t>{'H', 'I', VK_RETURN, VK_HOME}))
        << "the line break after the letters is an Enter";
}

// The nested script clicks no button. Ctrl+Break stops the recorder, and the pump delivers the
// notice that closes the window.
TEST_F(LibraryFlowTest, CtrlBreakEndsTheRecordingAndTheWindowWithIt) {
    bool endedByItself = false;
    thenModal([&](ui::DialogWindow& endRecording) {
        loop.pump();
        type({'O', 'K'});
        input.ctrlBreak();
        loop.pump();
        endedByItself = endRecording.isEnded();
        return -1;
    });
    runManager("", [&](ui::DialogWindow& w) {
        w.setText(IDC_MACRO_LIST, "Stopped");
        w.click(IDC_MACRO_RECORD);
        // The click on Record returns after the nested window has closed, so the manager is
        // already back here.
        EXPECT_TRUE(w.isVisible());
        w.click(IDCANCEL);
    });
    EXPECT_TRUE(endedByItself) << "no button left to press";
    EXPECT_FALSE(IsMacroRecording());
    ASSERT_EQ(data.m_macros.size(), 1u);
    EXPECT_EQ(textOf(static_cast<std::uint16_t>(data.m_macros[0]->m_nSlot)), "ok");
}

TEST_F(LibraryFlowTest, AMacroCarriedOutAtOnceBringsTheWindowsBackAtOnce) {
    // This macro sends the main window a message instead of typing keys, so there is no playback
    // to wait for.
    addMacro("Desktop", compile("_desktop"));
    runManager("", [&](ui::DialogWindow& w) {
        w.click(IDC_MACRO_PLAY);
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(formWindow->isVisible());
        EXPECT_FALSE(IsMacroPlaying());
        w.click(IDCANCEL);
    });
    loop.pump();
    // Comparing the whole list also shows that the main window got no other message.
    EXPECT_EQ(mainClient.received, std::vector<Message>{WM_RECORDER_DESKTOP});
}

TEST_F(LibraryFlowTest, TheEndRecordingWindowSitsInTheCornerAndOnlyItsButtonEndsIt) {
    // Starts without a manager; 0 asks for a new macro.
    control.startRecording(0, formWindow->hwnd());
    ASSERT_TRUE(IsMacroRecording());
    // Queued directly on boxes, because thenModal's queue is handed over only by runManager.
    boxes.answerModal([&](ui::DialogWindow& w) {
        loop.pump();
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.caption(), "End Recording");
        ui::Rect frame = w.frame();
        ui::Rect area = w.screenArea();
        // Placed before it shows; the frame it gets then adds a few pixels around it.
        EXPECT_NEAR(frame.right(), area.right() - CEndRecordingDlg::kScreenMargin, 4);
        EXPECT_NEAR(frame.bottom(), area.bottom() - CEndRecordingDlg::kScreenMargin, 4);
        // A click on this control changes nothing: the window stays open and the recording goes
        // on. IDCANCEL is the button that ends both.
        w.click(IDC_END_RECORDING_SHOWN);
        EXPECT_FALSE(w.isEnded());
        EXPECT_TRUE(IsMacroRecording());
        type({'X'});
        w.click(IDCANCEL);
        EXPECT_TRUE(w.isEnded());
        return -1;
    });
    CEndRecordingDlg endRecording(boxes, control);
    endRecording.DoModal();
    EXPECT_FALSE(IsMacroRecording()) << "the stop request was sent and accepted";
}

} // namespace
} // namespace tarv::test
