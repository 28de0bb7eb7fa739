/*
 * Warns about one due event until it is run or cancelled. The buttons and the countdown behind
 * Tick can both run the event, and running or cancelling goes through close, which sets m_bClosed
 * so that later clicks and ticks do nothing. A hidden window is still a live warning: after a
 * snooze or Escape, Tick must go on being called, since it brings the window back or runs the
 * event.
 */
#include "scheduler/app/warning_window.h"

#include "platform/ui/ui.h"
#include "scheduler/app/event_form.h"
#include "scheduler/engine/event.h"
#include "scheduler/resources/dialogs.h"
#include "scheduler/resources/resource_ids.h"

namespace tarv {

CWarningWindow::CWarningWindow(CEventForm& form, CEvent& event)
    : m_pForm(&form), m_pEvent(&event), m_strKey(event.m_strTitle) {}

CWarningWindow::~CWarningWindow() = default;

bool CWarningWindow::Create() {
    m_window = m_pForm->context().ui.createDialog(res::warningWindowTemplate(), *this, m_pForm->hwnd());
    if (!m_window)
        return false;
    m_window->show(ui::ShowCommand::Normal);
    return true;
}

void CWarningWindow::onInitDialog(ui::DialogWindow& window) {
    // Works on the window it is handed, so it does not rely on Create having stored m_window yet.
    window.centerOnScreen();
    window.keepOnScreen();
    window.setText(res::IDC_WARN_TITLE, m_pEvent->m_strTitle);
    window.setText(res::IDC_WARN_COMMAND, m_pEvent->m_strCommand);
    window.setFocus(res::IDC_RUN_NOW);
}

void CWarningWindow::onCommand(int id, int notifyCode) {
    if (notifyCode != ui::kClicked || m_bClosed)
        return;
    switch (id) {
    case res::IDC_RUN_NOW:
        RunEventNow();
        break;
    case res::IDC_CANCEL_EVENT:
        CancelEvent();
        break;
    case res::IDC_SNOOZE:
        Snooze();
        break;
    case ui::IDCANCEL:
        // Escape and Close only hide the window; the countdown goes on.
        if (m_window)
            m_window->show(ui::ShowCommand::Hide);
        break;
    default:
        break;
    }
}

void CWarningWindow::Tick() {
    if (m_bClosed)
        return;
    // The countdown advances while the window is hidden too. After Run the warning is closed, so
    // that case returns before the caption is flashed.
    switch (m_countdown.tick()) {
    case WarningCountdown::Step::Run:
        RunEventNow();
        return;
    case WarningCountdown::Step::ShowAgain:
        if (m_window)
            m_window->show(ui::ShowCommand::Normal);
        break;
    case WarningCountdown::Step::None:
        break;
    }
    if (m_window)
        m_window->flashCaption(m_countdown.m_bHighlighted);
}

void CWarningWindow::RunEventNow() {
    if (m_bClosed)
        return;
    // The event runs before close, which gives this object up to the form for destruction.
    m_pForm->runEvent(*m_pEvent);
    close();
}

void CWarningWindow::CancelEvent() {
    if (!m_bClosed)
        close();
}

void CWarningWindow::Snooze() {
    m_countdown.snooze();
    if (m_window)
        m_window->show(ui::ShowCommand::Hide);
}

void CWarningWindow::close() {
    m_bClosed = true;
    if (m_window)
        m_window->show(ui::ShowCommand::Hide);
    m_pEvent->m_bWarningOpen = 0;
    // Last: the form destroys this object (later, outside any of its handlers).
    m_pForm->closeWarningWindow(m_strKey);
}

} // namespace tarv
