// Dialog 110, the macro manager: named macros are created, recorded, played, edited, deleted
// and assigned to the event on the main form.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/field_exchange.h"
#include "platform/ui/ui.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tarv {

class CBaseData;
class CEndRecordingDlg;
class CMacro;
class MacroControl;
struct PasswordKeeper;

// What the macro dialogs work with; built by the main form from what the program handed it.
struct MacroDialogServices {
    ui::Ui& ui;
    CBaseData& data;
    MacroControl& control;
    PasswordKeeper& password;
    std::string helpDirectory;
};

class CMacroRecorderDlg final : public ui::DialogHandler {
  public:
    // parent: the main form, which hides with the manager while a macro records or plays.
    CMacroRecorderDlg(MacroDialogServices services, ui::DialogWindow& parent, std::string macroName);
    ~CMacroRecorderDlg() override;

    // IDOK after Assign, with m_strMacroName the assigned macro's name; IDCANCEL on Close.
    // Either way the macro list may have changed (the modified flag says so).
    int DoModal();
    ui::DialogWindow* window() const { return m_window.get(); }

    void onInitDialog(ui::DialogWindow& window) override;
    void onCommand(int id, int notifyCode) override;
    // The library's end-of-recording and end-of-playback notifications.
    LResult handleMessage(Message message, WParam wParam, LParam lParam) override;

    // Commands.
    void OnNew();
    void OnRecord();
    bool SayWhatRecordingSees();
    void OnPlay();
    void OnEdit();
    void OnDelete();
    void OnAssign();
    void OnSelectionChange();
    void ShowSelectedComment();

    std::string m_strMacroName;
    std::string m_strComment;
    bool m_bHiddenForPlayback = false;

  private:
    void UpdateData(ui::Exchange direction);
    void FillMacroList(bool selectFirst);
    // The list entry of the selected item; nullptr when nothing is selected.
    CMacro* SelectedMacro(std::size_t* index = nullptr) const;
    void ShowAgain();
    int MessageBox(std::string_view text, unsigned style);

    MacroDialogServices m_services;
    ui::DialogWindow& m_parent;
    // The End Recording window while a recording runs.
    CEndRecordingDlg* m_pEndRecording = nullptr;
    // Play waiting for the focus to leave the hidden windows; 0 when none waits.
    std::uint64_t m_playWait = 0;
    ui::DialogWindow* m_pWnd = nullptr;
    std::unique_ptr<ui::DialogWindow> m_window;
};

} // namespace tarv
