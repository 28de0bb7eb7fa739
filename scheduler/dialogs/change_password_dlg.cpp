/*
 * Asks for the current password once and the new one twice, and replaces the password held by the
 * shared keeper. OnOK reads the fields into the members and checks them in turn; the call that
 * alters the keeper comes after the other checks, so an entry they refuse leaves the password as
 * it was and the dialog open. Nothing is written to a file here.
 */
#include "scheduler/dialogs/change_password_dlg.h"

#include "platform/ui/field_exchange.h"
#include "scheduler/resources/macro_dialogs.h"
#include "scheduler/resources/macro_ids.h"
#include "scheduler/resources/strings.h"

namespace tarv {

using namespace res;

namespace {

constexpr std::string_view kTooLong =
    "The new password is too long: it can have at most 63 characters.\n"
    "(Letters outside the English alphabet and other symbols may count as two or more.)";

} // namespace

CChangePasswordDlg::CChangePasswordDlg(ui::Ui& ui, PasswordKeeper& keeper) : m_ui(ui), m_keeper(keeper) {}

CChangePasswordDlg::~CChangePasswordDlg() {
    m_pWnd = nullptr;
    m_window.reset();
}

int CChangePasswordDlg::DoModal(Hwnd owner) {
    m_window = m_ui.createDialog(changePasswordTemplate(), *this, owner);
    // With no window nothing was changed, so the caller gets the same answer as for a cancelled
    // dialog.
    if (!m_window)
        return ui::IDCANCEL;
    return m_ui.runModal(*m_window);
}

void CChangePasswordDlg::onInitDialog(ui::DialogWindow& window) {
    m_pWnd = &window;
    // Emptied first, because the exchange below loads these strings into the fields; text from an
    // earlier run would otherwise reappear.
    m_strCurrent.clear();
    m_strNew.clear();
    m_strReentered.clear();
    ui::FieldExchange dx(m_ui, window, ui::Exchange::Load, std::string(kAppTitle));
    dx.text(IDC_CURRENT_PASSWORD, m_strCurrent, 0);
    dx.text(IDC_NEW_PASSWORD, m_strNew, 0);
    dx.text(IDC_REENTER_PASSWORD, m_strReentered, 0);
    window.centerOverOwner();
    window.keepOnScreen();
    window.setFocus(IDC_CURRENT_PASSWORD);
}

void CChangePasswordDlg::onCommand(int id, int notifyCode) {
    // Once the dialog has ended, a further click must not run the checks and the change again.
    if (notifyCode != ui::kClicked || !m_pWnd || m_pWnd->isEnded())
        return;
    if (id == ui::IDOK)
        OnOK();
    else if (id == ui::IDCANCEL)
        m_pWnd->endDialog(ui::IDCANCEL);
}

void CChangePasswordDlg::Refuse(std::string_view text) {
    // The title is passed as a bare pointer, so kAppTitle must end in a NUL.
    ui::messageBox(m_ui, m_pWnd->hwnd(), text, kAppTitle.data(), ui::MB_OK | ui::MB_ICONSTOP);
}

void CChangePasswordDlg::OnOK() {
    ui::FieldExchange dx(m_ui, *m_pWnd, ui::Exchange::Save, std::string(kAppTitle));
    dx.text(IDC_CURRENT_PASSWORD, m_strCurrent, 0);
    dx.text(IDC_NEW_PASSWORD, m_strNew, 0);
    dx.text(IDC_REENTER_PASSWORD, m_strReentered, 0);
    if (dx.failed())
        return;
    if (!m_keeper.password.matches(m_strCurrent)) {
        Refuse("The current password typed in is not correct.");
        return;
    }
    if (m_strNew != m_strReentered) {
        Refuse("The new passwords typed in are not the same.");
        return;
    }
    if (m_strNew.empty()) {
        Refuse("You must enter a new password.");
        return;
    }
    // The limit is the password file's, which has always held 63 bytes and a NUL.
    if (m_strNew.size() > kPasswordMaxLength) {
        // The size is counted in bytes: 32 letters of two bytes each make 64 and are refused.
        Refuse(kTooLong);
        return;
    }
    // The change can itself fail; the dialog then stays open and IDOK is not reported.
    Status changed = m_keeper.password.change(m_strNew, m_keeper.settings.hashCost);
    if (!changed) {
        Refuse("The new password cannot be stored: " + changed.error().message + ".");
        return;
    }
    m_pWnd->endDialog(ui::IDOK);
}

} // namespace tarv
