// Dialog 117, the password prompt that guards deleting events and deleting or editing macros.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/ui.h"
#include "scheduler/dialogs/password_file.h"

#include <memory>
#include <string>

namespace tarv {

class CPasswordDlg final : public ui::DialogHandler {
  public:
    CPasswordDlg(ui::Ui& ui, PasswordKeeper& keeper);
    ~CPasswordDlg() override;

    // IDOK when the entered text is the password, else IDCANCEL.
    int DoModal(Hwnd owner);
    ui::DialogWindow* window() const { return m_window.get(); }

    void onInitDialog(ui::DialogWindow& window) override;
    void onCommand(int id, int notifyCode) override;

    std::string m_strEntered;

  private:
    void OnOK();
    void ChangePassword();
    int MessageBox(Hwnd owner, std::string_view text, const char* caption, unsigned style);

    ui::Ui& m_ui;
    PasswordKeeper& m_keeper;
    ui::DialogWindow* m_pWnd = nullptr;
    std::unique_ptr<ui::DialogWindow> m_window;
};

// The guard of a destructive command: true at once when no password is set, else what the
// prompt says.
bool PasswordAllows(ui::Ui& ui, Hwnd owner, PasswordKeeper& keeper);

} // namespace tarv
