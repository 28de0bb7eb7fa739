// The macro manager and its dialogs on an offscreen display, under a stand-in for the main
// form, with scripted boxes and modal runs, virtual time, a fake shell and a scripted library.
#pragma once

#include "platform/core/fake/virtual_time.h"
#include "platform/core/window_messages.h"
#include "platform/shell/fake/fake_shell.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/qt/qt_ui.h"
#include "platform/ui/scripted/scripted_ui.h"
#include "scheduler/dialogs/macro_control.h"
#include "scheduler/dialogs/macro_recorder_dlg.h"
#include "scheduler/dialogs/password_file.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/macro_flags.h"
#include "scheduler/resources/macro_ids.h"
#include "tests/platform/ui/qt_test_app.h"
#include "tests/scheduler/dialogs/fake_macro_library.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarv::test {

// Message boxes raised by the manager are compared with this text, so it has to match the dialogs'
// caption character for character.
inline constexpr const char* kAppCaption = "Tarvex Plus For Windows 1.05";
// Used both for the keeper's settings and for the change in setPassword, so the two agree on the
// cost.
inline constexpr int kTestHashCost = 4;

// Stands in for the main form, which hides and shows again with the manager.
struct StandInForm final : ui::DialogHandler {
    void onInitDialog(ui::DialogWindow&) override {}
    void onCommand(int, int) override {}
};

inline constexpr ui::ControlTemplate kStandInControls[] = {
    {ui::ControlKind::DefaultButton, ui::IDOK, "OK", 4, 4, 40, 14},
};
inline constexpr ui::DialogTemplate kStandInTemplate{900, "Main Form",     274, 242, "MS Sans Serif", 8,
                                                     0,   kStandInControls};

// Holds the whole environment of one test. A test fills data with addMacro, queues box answers and
// nested windows, then calls runManager, which blocks until the scripted dialogs are over; the
// results are read from data, boxes and fakeLibrary afterwards.
class MacroDialogTest : public ::testing::Test {
  protected:
    // Without an argument the tests run on fakeLibrary; a derived fixture can pass another
    // library, which has to outlive the fixture because only a reference is kept.
    explicit MacroDialogTest(MacroLibrary* realLibrary = nullptr)
        : library(realLibrary ? *realLibrary : fakeLibrary),
          control(data, library, shell, boxes, loop,
                  [this](const std::string& line) { diagnostics.push_back(line); }) {
        offscreenApp();
        attachMessageLoop(&loop);
        // These flags are set through free functions and do not belong to the fixture, so a value
        // left by one test would reach the next. They are cleared here and again in the
        // destructor.
        setMacroRecording(false);
        setMacroPlaying(false);
        // Requests and freed macros are checked against this client number; a fixture that logs on
        // to a real library overwrites it.
        data.m_nRecorderClient = 2;
        keeper.settings.directory = scratch.path();
        keeper.settings.hashCost = kTestHashCost;
        // The user's program: its client origin {100, 50} is the offset the play tests expect, and
        // 99 is its process.
        shell.addWindow({500, "/usr/bin/xedit", {100, 50}, false, 99});
        shell.setActiveWindow(500);
        formWindow = qt.createDialog(kStandInTemplate, form, 0);
        formWindow->show(ui::ShowCommand::Normal);
    }
    // Members are destroyed after this body, so the form window is reset by hand while the message
    // loop is still attached.
    ~MacroDialogTest() override {
        formWindow.reset();
        setMacroRecording(false);
        setMacroPlaying(false);
        attachMessageLoop(nullptr);
    }

    // Puts the macro straight into the data, without a dialog. The data owns it, so the reference
    // holds until that macro is deleted. A slot of 0 means a macro with no recording.
    CMacro& addMacro(const std::string& name, std::int32_t slot, const std::string& comment = {}) {
        auto macro = std::make_unique<CMacro>();
        macro->m_strName = name;
        macro->m_nSlot = slot;
        macro->m_strComment = comment;
        return data.addMacro(std::move(macro));
    }
    // A failed ASSERT returns from this helper, not from the test that called it.
    void setPassword(const std::string& text) { ASSERT_TRUE(keeper.password.change(text, kTestHashCost)); }
    MacroDialogServices services() { return {boxes, data, control, keeper, "/help"}; }

    // Opens the manager with the name handed in and runs script on it; the manager's result.
    // The modal runs queued with thenModal come after the manager's own, in order.
    int runManager(const std::string& name, const std::function<void(ui::DialogWindow&)>& script) {
        // The script is captured by reference, which works because DoModal runs it before this
        // method returns. With -1 the result is left to the button the script clicked: IDCANCEL
        // after Cancel, IDOK after Assign.
        boxes.answerModal([&](ui::DialogWindow& window) {
            manager = &window;
            script(window);
            return -1;
        });
        for (auto& nested : nestedRuns)
            boxes.answerModal(std::move(nested));
        // Emptied so that the next manager starts without leftover nested windows.
        nestedRuns.clear();
        CMacroRecorderDlg dialog(services(), *formWindow, name);
        int result = dialog.DoModal();
        // Read after Cancel as well, so a test must check it before it runs the manager again.
        assignedName = dialog.m_strMacroName;
        // The window is gone by now; null keeps later scripts from using it.
        manager = nullptr;
        return result;
    }
    // A nested modal run of the next manager gets this script.
    void thenModal(std::function<int(ui::DialogWindow&)> script) { nestedRuns.push_back(std::move(script)); }

    // Gives the names in the order shown, which is sorted and can differ from the order of
    // data.m_macros.
    static std::vector<std::string> namesShown(ui::DialogWindow& window) {
        std::vector<std::string> names;
        for (int i = 0; i < window.itemCount(res::IDC_MACRO_LIST); ++i)
            names.push_back(window.itemText(res::IDC_MACRO_LIST, i));
        return names;
    }
    static std::string selectedName(ui::DialogWindow& window) {
        int index = window.currentIndex(res::IDC_MACRO_LIST);
        return index < 0 ? std::string("<none>") : window.itemText(res::IDC_MACRO_LIST, index);
    }

    // Members are built in this order and destroyed in reverse. The control takes data, library,
    // shell, boxes and loop, so those must stay above it.
    fake::VirtualEventLoop loop;
    ui::QtUi qt;
    ui::ScriptedUi boxes{&qt};
    ScratchDirectory scratch;
    CBaseData data;
    FakeMacroLibrary fakeLibrary;
    // Either fakeLibrary or the one passed in. In the second case fakeLibrary still exists but
    // sees no calls from the control.
    MacroLibrary& library;
    fake::FakeShell shell;
    std::vector<std::string> diagnostics;
    MacroControl control;
    PasswordKeeper keeper;
    StandInForm form;
    std::unique_ptr<ui::DialogWindow> formWindow;
    ui::DialogWindow* manager = nullptr;
    std::string assignedName;
    std::vector<std::function<int(ui::DialogWindow&)>> nestedRuns;
};

} // namespace tarv::test
