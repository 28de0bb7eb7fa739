// Dialog 118: the current password once, the new one twice.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/ui.h"
#include "scheduler/dialogs/password_file.h"

#include <memory>
#include <string>

namespace tarv {

class CChangePasswordDlg final : public ui::DialogHandler {
  public:
    CChangePasswordDlg(ui::Ui& ui, PasswordKeeper& keeper);
    ~CChangePasswordDlg() override;

    // IDOK once the password in memory has been replaced (the caller saves it), else IDCANCEL.
    int DoModal(Hwnd owner);
    ui::DialogWindow* window() const { return m_window.get(); }

    void onInitDialog(ui::DialogWindow& window) override;
    void onCommand(int id, int notifyCode) override;

    std::string m_strCurrent;
    std::string m_strNew;
    std::string m_strReentered;

  private:
    void OnOK();
    void Refuse(std::string_view text);

    ui::Ui& m_ui;
    PasswordKeeper& m_keeper;
    ui::DialogWindow* m_pWnd = nullptr;
    std::unique_ptr<ui::DialogWindow> m_window;
};

} // namespace tarv
