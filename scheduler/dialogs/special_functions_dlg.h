// Dialog 119, the special functions: restart Windows, restart the computer or exit Windows.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/ui.h"

#include <memory>
#include <string>

namespace tarv {

class CSpecialFunctionsDlg final : public ui::DialogHandler {
  public:
    // command: the event's command when it is one of the three texts, else empty.
    CSpecialFunctionsDlg(ui::Ui& ui, std::string command);
    ~CSpecialFunctionsDlg() override;

    // IDOK with command() set to the chosen function's text, or IDCANCEL.
    int DoModal(Hwnd owner);
    bool Create(Hwnd owner);
    ui::DialogWindow* window() const { return m_window.get(); }
    const std::string& command() const { return m_strCommand; }

    void onInitDialog(ui::DialogWindow& window) override;
    void onCommand(int id, int notifyCode) override;

  private:
    ui::Ui& m_ui;
    std::string m_strCommand;
    ui::DialogWindow* m_pWnd = nullptr;
    std::unique_ptr<ui::DialogWindow> m_window;
};

} // namespace tarv
