#include "scheduler/dialogs/end_recording_dlg.h"

#include "platform/ui/window_menu.h"
#include "scheduler/dialogs/macro_control.h"
#include "scheduler/resources/macro_dialogs.h"
#include "scheduler/resources/macro_ids.h"

namespace tarv {

using namespace res;

using ui::WM_COMMAND;

CEndRecordingDlg::CEndRecordingDlg(ui::Ui& ui, MacroControl& control) : m_ui(ui), m_control(control) {}

CEndRecordingDlg::~CEndRecordingDlg() {
    stopPassingFocusOn();
    m_pWnd = nullptr;
    m_window.reset();
}

int CEndRecordingDlg::DoModal() {
    m_window = m_ui.createDialog(endRecordingTemplate(), *this, 0);
    if (!m_window) {
        // Without the window nothing could end the recording later.
        m_control.stopRecording();
        return ui::IDCANCEL;
    }
    return m_ui.runModal(*m_window);
}

void CEndRecordingDlg::onInitDialog(ui::DialogWindow& window) {
    m_pWnd = &window;
    // Once the window is up, it steps back from the focus (see OnShown).
    postMessage(window.hwnd(), WM_COMMAND, IDC_END_RECORDING_SHOWN, 0);
    placeInCorner();
}

LResult CEndRecordingDlg::handleMessage(Message message, WParam wParam, LParam) {
    if (message == WM_COMMAND)
        onCommand(static_cast<int>(wParam), ui::kClicked);
    return 0;
}

void CEndRecordingDlg::onCommand(int id, int notifyCode) {
    if (notifyCode != ui::kClicked || !m_pWnd || m_pWnd->isEnded())
        return;
    if (id == IDC_END_RECORDING_SHOWN)
        OnShown();
    else if (id == ui::IDCANCEL)
        OnEndRecording();
}

// The window takes no focus even when it first shows, so the program the desktop put in front
// when the scheduler's windows went away keeps the keyboard; this makes sure the window is
// shown that way and above that program. A desktop that gives it the focus all the same has it
// handed back to the program, while the window is new: a later click on it is the user's.
void CEndRecordingDlg::OnShown() {
    m_pWnd->show(ui::ShowCommand::NoActivate);
    if (m_focusTimer)
        return;
    m_focusTimer = m_control.loop().startTimer(kStepAsidePollMs, TimerMode::Repeating, [this] {
        m_focusWatchedMs += kStepAsidePollMs;
        m_control.passFocusOn();
        if (m_focusWatchedMs >= kPassFocusOnMs)
            stopPassingFocusOn();
    });
}

void CEndRecordingDlg::stopPassingFocusOn() {
    if (m_focusTimer)
        m_control.loop().stopTimer(m_focusTimer);
    m_focusTimer = 0;
}

void CEndRecordingDlg::placeInCorner() {
    ui::Rect placed = ui::inBottomRightCorner(m_pWnd->frame(), m_pWnd->screenArea(), kScreenMargin);
    m_pWnd->moveTo(placed.x, placed.y);
    m_pWnd->keepOnScreen();
}

void CEndRecordingDlg::RecordingEnded() {
    stopPassingFocusOn();
    if (m_pWnd && !m_pWnd->isEnded())
        m_pWnd->endDialog(ui::IDCANCEL);
}

// Enter and Escape reach here too, should the window ever have the focus: the window never
// closes without the stop request.
void CEndRecordingDlg::OnEndRecording() {
    stopPassingFocusOn();
    m_control.stopRecording();
    m_pWnd->endDialog(ui::IDCANCEL);
}

} // namespace tarv
