// _ddePaste into a real Qt window on a real X display: the text goes on the CLIPBOARD selection
// where any X client reads it, and the window's own Edit > Paste command is posted to it. The
// window is found as a play request finds it: the desktop's active window, named by the ui.
#include "platform/core/qt/qt_event_loop.h"
#include "platform/core/window_messages.h"
#include "platform/dde/fake/fake_dde_network.h"
#include "platform/shell/x11/x11_shell.h"
#include "platform/ui/qt/qt_ui.h"
#include "platform/ui/window_menu.h"
#include "recorder/dde/dde_script_player.h"
#include "tests/integration/dde/child_process.h"
#include "tests/support/x_session.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace tarv::test {
namespace {

constexpr WParam kPasteId = 0xE125;
constexpr Message kSync = WM_USER + 1;

struct EditorWindow : WindowHandler {
    std::vector<WParam> commands;
    bool synced = false;
    LResult handleMessage(Message message, WParam wParam, LParam) override {
        if (message == ui::WM_COMMAND)
            commands.push_back(wParam);
        if (message == kSync)
            synced = true;
        return 0;
    }
};

class DdePasteX11Test : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        session = new XSession(WindowManager::Openbox);
        static int argc = 1;
        static char name[] = "dde_paste_x11_test";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "xcb");
        if (session->ready())
            app = new QApplication(argc, argv);
    }

    // The application goes before its display; the session ends what it started.
    static void TearDownTestSuite() {
        delete app;
        delete session;
    }

    void SetUp() override {
        ASSERT_TRUE(session->ready());
        loop = std::make_unique<QtEventLoop>();
        qtUi = std::make_unique<ui::QtUi>();
        attachMessageLoop(loop.get());
        server.addTopic("T", {.request = [this](std::string_view) -> Result<std::string> { return answer; }});
        network.serve(server);
        player = std::make_unique<rec::DdeScriptPlayer>(network, *qtUi);

        window.menuBar()->addMenu("&File")->addAction("E&xit");
        QMenu* edit = window.menuBar()->addMenu("&Edit");
        edit->addAction("&Copy")->setData(0xE122u);
        edit->addSeparator();
        paste = edit->addAction("&Paste");
        paste->setShortcut(QKeySequence("Ctrl+V"));
        paste->setData(static_cast<unsigned>(kPasteId));
        window.setWindowTitle("DDE paste target");
        hwnd = registerWindow(editor);
        qtUi->registerWidget(hwnd, &window);
        window.show();
        desktop = X11Shell::connect(*loop);
        ASSERT_TRUE(desktop);
        ASSERT_TRUE(activate(window.winId()));
    }

    void TearDown() override {
        desktop.reset();
        qtUi->unregisterWidget(hwnd);
        unregisterWindow(hwnd);
        attachMessageLoop(nullptr);
    }

    // Runs the script, then waits until a message posted after it has arrived: whatever the
    // script posted has arrived by then.
    void runScript(std::string_view script) {
        editor.synced = false;
        player->runScript(script, qtUi->windowOfDesktop(desktop->activeWindow()));
        postMessage(hwnd, kSync, 0, 0);
        ASSERT_TRUE(waitUntil([&] { return editor.synced; },
                              [] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100); }));
    }

    // Brings the window forward as the window manager does it for a user, and tells when it is.
    bool activate(ShellWindow target) {
        std::optional<bool> activated;
        desktop->bringForward(target, [&](bool done) { activated = done; });
        return waitUntil([&] { return activated.has_value(); },
                         [] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100); }) &&
               *activated;
    }

    std::string clipboardSeenByAnotherClient() {
        ProgramRun run = runProgram({TARVEX_CLIPBOARD_READER}, std::chrono::seconds(20),
                                    [] { QCoreApplication::processEvents(); });
        EXPECT_EQ(run.exitCode, 0);
        return run.out;
    }

    static XSession* session;
    static QApplication* app;
    std::unique_ptr<QtEventLoop> loop;
    std::unique_ptr<ui::QtUi> qtUi;
    std::unique_ptr<X11Shell> desktop;
    dde::fake::FakeDdeNetwork network;
    dde::Service server{"Server"};
    std::string answer = "pasted text";
    std::unique_ptr<rec::DdeScriptPlayer> player;
    QMainWindow window;
    QAction* paste = nullptr;
    EditorWindow editor;
    Hwnd hwnd = 0;
};

XSession* DdePasteX11Test::session = nullptr;
QApplication* DdePasteX11Test::app = nullptr;

TEST_F(DdePasteX11Test, TheWindowsPasteCommandIsPostedAndTheTextIsOnTheClipboard) {
    runScript("_ddeRequest Server T I _ddePaste");
    EXPECT_EQ(editor.commands, std::vector<WParam>{kPasteId});
    EXPECT_EQ(clipboardSeenByAnotherClient(), "pasted text");
}

TEST_F(DdePasteX11Test, ADisabledPasteIsNotPostedButTheTextIsOnTheClipboard) {
    paste->setEnabled(false);
    answer = "second text";
    runScript("_ddeRequest Server T I _ddePaste");
    EXPECT_TRUE(editor.commands.empty());
    EXPECT_EQ(clipboardSeenByAnotherClient(), "second text");
}

TEST_F(DdePasteX11Test, OnlyTheProgramsOwnActiveWindowHasAHandle) {
    EXPECT_EQ(qtUi->windowOfDesktop(desktop->activeWindow()), hwnd);
    // A window of the program that never took a handle stands for one of another program: a
    // play request made while it is active names no window, and the paste reaches nobody.
    QMainWindow other;
    other.setWindowTitle("no handle");
    other.show();
    ASSERT_TRUE(activate(other.winId()));
    EXPECT_EQ(qtUi->windowOfDesktop(desktop->activeWindow()), 0);
    runScript("_ddeRequest Server T I _ddePaste");
    EXPECT_TRUE(editor.commands.empty());
    EXPECT_EQ(qtUi->windowOfDesktop(0), 0);
}

} // namespace
} // namespace tarv::test
