// Dialog 113, the event review: the events of a period, latest first, read-only.
#pragma once

#include "platform/core/clock.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui.h"
#include "scheduler/dialogs/review_periods.h"

#include <memory>
#include <vector>

namespace tarv {

class CEventReviewDlg final : public ui::DialogHandler {
  public:
    // The list is refilled on the clock's now at each period click.
    CEventReviewDlg(ui::Ui& ui, const Clock& clock, const std::vector<std::unique_ptr<CEvent>>& events);
    ~CEventReviewDlg() override;

    // Builds the dialog over the owner and runs it; the result is IDOK or IDCANCEL.
    int DoModal(Hwnd owner);
    // Builds it without running, for a test to drive.
    bool Create(Hwnd owner);
    ui::DialogWindow* window() const { return m_window.get(); }

    void onInitDialog(ui::DialogWindow& window) override;
    void onCommand(int id, int notifyCode) override;
    void onDrawItem(const ui::DrawItem& item, ui::Painter& painter) override;

  private:
    void FillList();

    ui::Ui& m_ui;
    const Clock& m_clock;
    const std::vector<std::unique_ptr<CEvent>>& m_events;
    ui::DialogWindow* m_pWnd = nullptr;
    std::unique_ptr<ui::DialogWindow> m_window;
};

// Centres a dialog over its owner, moves it by the offset and keeps it on the screen.
void placeOverOwner(ui::DialogWindow& window, int dx, int dy);

} // namespace tarv
