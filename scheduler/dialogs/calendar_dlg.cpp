#include "scheduler/dialogs/calendar_dlg.h"

#include "scheduler/resources/review_dialogs.h"
#include "scheduler/resources/review_ids.h"

#include <optional>
#include <string>

namespace tarv {

using namespace res;

CCalendarDlg::CCalendarDlg(ui::Ui& ui, std::time_t now) : m_ui(ui), m_model(now) {}

CCalendarDlg::~CCalendarDlg() {
    // Cleared before the window goes, so a command that arrives during its destruction is ignored
    // by onCommand.
    m_pWnd = nullptr;
    m_window.reset();
}

bool CCalendarDlg::Create(Hwnd owner) {
    m_window = m_ui.createDialog(calendarTemplate(), *this, owner);
    return m_window != nullptr;
}

int CCalendarDlg::DoModal(Hwnd owner) {
    if (!Create(owner))
        return 0;
    return m_ui.runModal(*m_window);
}

void CCalendarDlg::onInitDialog(ui::DialogWindow& window) {
    m_pWnd = &window;
    ShowMonth();
    window.keepOnScreen();
    window.setFocus(m_model.selectedCell());
}

void CCalendarDlg::ShowMonth() {
    for (int cell = IDC_CAL_FIRST_CELL; cell <= IDC_CAL_LAST_CELL; ++cell) {
        int day = m_model.dayInCell(cell);
        m_pWnd->setText(cell, day ? std::to_string(day) : std::string());
        m_pWnd->setEmphasis(cell, cell == m_model.todayCell());
    }
    m_pWnd->setText(IDC_CAL_HEADER, m_model.header());
}

// The arrow keys move the selected day as Tab never could in a few presses; the focus follows
// it, so that what is selected is what the user sees.
bool CCalendarDlg::onNavigationKey(ui::NavigationKey key) {
    if (!m_pWnd)
        return false;
    CalendarMove move = CalendarMove::NextDay;
    switch (key) {
    case ui::NavigationKey::Left:
        move = CalendarMove::PreviousDay;
        break;
    case ui::NavigationKey::Right:
        move = CalendarMove::NextDay;
        break;
    case ui::NavigationKey::Up:
        move = CalendarMove::PreviousWeek;
        break;
    case ui::NavigationKey::Down:
        move = CalendarMove::NextWeek;
        break;
    case ui::NavigationKey::Home:
        move = CalendarMove::FirstDay;
        break;
    case ui::NavigationKey::End:
        move = CalendarMove::LastDay;
        break;
    case ui::NavigationKey::PageUp:
        move = CalendarMove::PreviousMonth;
        break;
    case ui::NavigationKey::PageDown:
        move = CalendarMove::NextMonth;
        break;
    }
    const int month = m_model.month();
    const int year = m_model.year();
    if (m_model.move(move) && (month != m_model.month() || year != m_model.year()))
        ShowMonth();
    m_pWnd->setFocus(m_model.selectedCell());
    return true;
}

void CCalendarDlg::onCommand(int id, int notifyCode) {
    if (!m_pWnd)
        return;
    if (notifyCode == ui::kFocused) {
        if (id >= IDC_CAL_FIRST_CELL && id <= IDC_CAL_LAST_CELL && m_model.pickCell(id))
            m_pWnd->selectAll(id);
        return;
    }
    if (notifyCode != ui::kClicked)
        return;
    std::optional<CalendarStep> step;
    switch (id) {
    case ui::IDOK:
    case ui::IDCANCEL:
        m_pWnd->endDialog(id);
        return;
    case IDC_CAL_NEXT_MONTH:
        step = CalendarStep::NextMonth;
        break;
    case IDC_CAL_PREVIOUS_MONTH:
        step = CalendarStep::PreviousMonth;
        break;
    case IDC_CAL_NEXT_YEAR:
        step = CalendarStep::NextYear;
        break;
    case IDC_CAL_PREVIOUS_YEAR:
        step = CalendarStep::PreviousYear;
        break;
    default:
        return;
    }
    // At the first or last year the step is refused and the grid on screen is still right.
    if (m_model.step(*step))
        ShowMonth();
}

} // namespace tarv
