/*
 * Runs the dialog in which one of the special functions is picked. DoModal creates the window and
 * runs it; onInitDialog then checks the button that fits the current command, and onCommand stores
 * the chosen button's text on OK. Cancelling leaves the command as it was given.
 */
#include "scheduler/dialogs/special_functions_dlg.h"

#include "scheduler/dialogs/special_functions.h"
#include "scheduler/resources/review_dialogs.h"
#include "scheduler/resources/review_ids.h"

namespace tarv {

using namespace res;

CSpecialFunctionsDlg::CSpecialFunctionsDlg(ui::Ui& ui, std::string command)
    : m_ui(ui), m_strCommand(std::move(command)) {}

CSpecialFunctionsDlg::~CSpecialFunctionsDlg() {
    // Cleared before the window goes, so a command arriving during its destruction finds no window
    // and is ignored.
    m_pWnd = nullptr;
    m_window.reset();
}

bool CSpecialFunctionsDlg::Create(Hwnd owner) {
    m_window = m_ui.createDialog(specialFunctionsTemplate(), *this, owner);
    return m_window != nullptr;
}

int CSpecialFunctionsDlg::DoModal(Hwnd owner) {
    if (!Create(owner))
        return 0;
    return m_ui.runModal(*m_window);
}

void CSpecialFunctionsDlg::onInitDialog(ui::DialogWindow& window) {
    m_pWnd = &window;
    window.centerOverOwner();
    window.keepOnScreen();
    int checked = specialButtonFor(m_strCommand);
    window.setChecked(checked, true);
    window.setFocus(checked);
}

void CSpecialFunctionsDlg::onCommand(int id, int notifyCode) {
    if (notifyCode != ui::kClicked || !m_pWnd)
        return;
    if (id == ui::IDCANCEL) {
        m_pWnd->endDialog(ui::IDCANCEL);
        return;
    }
    if (id != ui::IDOK)
        return;
    // The command is taken from the first checked button; if none is checked the old text stays.
    for (int button : {IDC_SPECIAL_RESTART_WINDOWS, IDC_SPECIAL_RESTART_COMPUTER, IDC_SPECIAL_EXIT_WINDOWS}) {
        if (m_pWnd->isChecked(button)) {
            m_strCommand = std::string(specialCommandOf(button));
            break;
        }
    }
    m_pWnd->endDialog(ui::IDOK);
}

} // namespace tarv
