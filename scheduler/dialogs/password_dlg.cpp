/*
 * Asks for the password in a modal prompt and reports the answer as IDOK or IDCANCEL, which
 * PasswordAllows turns into a yes or no for the calling command. The prompt compares against the
 * shared PasswordKeeper, so a password changed from within it counts at once.
 */
#include "scheduler/dialogs/password_dlg.h"

#include "platform/ui/field_exchange.h"
#include "scheduler/dialogs/change_password_dlg.h"
#include "scheduler/engine/event_edits.h"
#include "scheduler/resources/macro_dialogs.h"
#include "scheduler/resources/macro_ids.h"
#include "scheduler/resources/strings.h"

namespace tarv {

using namespace res;

CPasswordDlg::CPasswordDlg(ui::Ui& ui, PasswordKeeper& keeper) : m_ui(ui), m_keeper(keeper) {}

CPasswordDlg::~CPasswordDlg() {
    // Cleared first, so that onCommand ignores anything sent while the window is being destroyed.
    m_pWnd = nullptr;
    m_window.reset();
}

int CPasswordDlg::DoModal(Hwnd owner) {
    m_window = m_ui.createDialog(passwordTemplate(), *this, owner);
    // Without a window the answer is IDCANCEL, so the guarded command does not go ahead.
    if (!m_window)
        return ui::IDCANCEL;
    return m_ui.runModal(*m_window);
}

int CPasswordDlg::MessageBox(Hwnd owner, std::string_view text, const char* caption, unsigned style) {
    return ui::messageBox(m_ui, owner, text, caption, style);
}

void CPasswordDlg::onInitDialog(ui::DialogWindow& window) {
    m_pWnd = &window;
    m_strEntered.clear();
    ui::FieldExchange dx(m_ui, window, ui::Exchange::Load, std::string(kAppTitle));
    dx.text(IDC_PASSWORD, m_strEntered, static_cast<int>(kPasswordMaxLength));
    window.centerOverOwner();
    window.keepOnScreen();
    window.setFocus(IDC_PASSWORD);
}

void CPasswordDlg::onCommand(int id, int notifyCode) {
    if (notifyCode != ui::kClicked || !m_pWnd || m_pWnd->isEnded())
        return;
    switch (id) {
    case ui::IDOK:
        OnOK();
        break;
    case IDC_CHANGE_PASSWORD:
        ChangePassword();
        break;
    case ui::IDCANCEL:
        m_pWnd->endDialog(ui::IDCANCEL);
        break;
    default:
        break;
    }
}

void CPasswordDlg::OnOK() {
    // Text the validation refuses is never compared: the prompt then fails as a wrong password.
    ui::FieldExchange dx(m_ui, *m_pWnd, ui::Exchange::Save, std::string(kAppTitle));
    // Read into a local so that refused text never reaches m_strEntered.
    std::string entered;
    if (dx.text(IDC_PASSWORD, entered, static_cast<int>(kPasswordMaxLength)))
        m_strEntered = entered;
    if (!dx.failed() && m_keeper.password.matches(m_strEntered)) {
        m_pWnd->endDialog(ui::IDOK);
        return;
    }
    // A wrong entry ends the prompt, so each opening allows one try.
    MessageBox(m_pWnd->hwnd(), kPasswordIncorrect, kAppTitle.data(), ui::MB_OK | ui::MB_ICONSTOP);
    m_pWnd->endDialog(ui::IDCANCEL);
}

// A successful change does not end the prompt: the user still has to enter the new password and
// press OK.
void CPasswordDlg::ChangePassword() {
    CChangePasswordDlg change(m_ui, m_keeper);
    if (change.DoModal(m_pWnd->hwnd()) != ui::IDOK)
        return;
    // The new password holds for this run even when the file cannot take it.
    if (!SavePassword(m_keeper.password, m_keeper.settings))
        MessageBox(0, "Cannot open output file. Password NOT saved to disk.", nullptr,
                   ui::MB_OK | ui::MB_ICONSTOP);
}

bool PasswordAllows(ui::Ui& ui, Hwnd owner, PasswordKeeper& keeper) {
    // Needed before prompting, because matches is always false while no password is set and the
    // prompt could never succeed.
    if (!keeper.password.isSet())
        return true;
    CPasswordDlg prompt(ui, keeper);
    return prompt.DoModal(owner) == ui::IDOK;
}

} // namespace tarv
