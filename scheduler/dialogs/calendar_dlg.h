// Dialog 103, the calendar: one month as six weeks of days; a day is picked by its cell.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/ui.h"
#include "scheduler/dialogs/calendar_model.h"

#include <ctime>
#include <memory>

namespace tarv {

class CCalendarDlg final : public ui::DialogHandler {
  public:
    // Opens on the month of now.
    CCalendarDlg(ui::Ui& ui, std::time_t now);
    ~CCalendarDlg() override;

    // IDOK or IDCANCEL; after IDOK the month, year and day below are the user's choice.
    int DoModal(Hwnd owner);
    bool Create(Hwnd owner);
    ui::DialogWindow* window() const { return m_window.get(); }

    int month() const { return m_model.month(); }
    int year() const { return m_model.year(); }
    int day() const { return m_model.selectedDay(); }

    void onInitDialog(ui::DialogWindow& window) override;
    void onCommand(int id, int notifyCode) override;
    bool onNavigationKey(ui::NavigationKey key) override;

  private:
    void ShowMonth();

    ui::Ui& m_ui;
    CalendarModel m_model;
    ui::DialogWindow* m_pWnd = nullptr;
    std::unique_ptr<ui::DialogWindow> m_window;
};

} // namespace tarv
