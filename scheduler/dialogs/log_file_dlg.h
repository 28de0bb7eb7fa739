// Dialog 114, the log viewer: shows the event log, empties it and prints it.
#pragma once

#include "platform/core/clock.h"
#include "platform/ui/dialog.h"
#include "platform/ui/printer.h"
#include "platform/ui/ui.h"
#include "scheduler/dialogs/log_lines.h"

#include <memory>
#include <string>

namespace tarv {

class CLogFileDlg final : public ui::DialogHandler {
  public:
    // printer may be null: Print then finds no printer. The clock gives the printed date.
    CLogFileDlg(ui::Ui& ui, ui::Printer* printer, const Clock& clock, std::string logPath);
    ~CLogFileDlg() override;

    // The result is IDOK or IDCANCEL, or 0 when the log could not be loaded.
    int DoModal(Hwnd owner);
    bool Create(Hwnd owner);
    ui::DialogWindow* window() const { return m_window.get(); }
    const LogLines& lines() const { return m_log; }

    void ClearLogfile();
    void Print();

    void onInitDialog(ui::DialogWindow& window) override;
    void onCommand(int id, int notifyCode) override;
    void onDrawItem(const ui::DrawItem& item, ui::Painter& painter) override;

  private:
    int MessageBox(std::string_view text, std::string_view caption, unsigned style);

    ui::Ui& m_ui;
    ui::Printer* m_printer;
    const Clock& m_clock;
    std::string m_logPath;
    LogLines m_log;
    ui::DialogWindow* m_pWnd = nullptr;
    std::unique_ptr<ui::DialogWindow> m_window;
};

} // namespace tarv
