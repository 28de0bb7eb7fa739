// Dialog 111, the End Recording window: it floats in the bottom-right corner while a macro
// records, leaves the keyboard to the program being recorded, and stops the recording.
#pragma once

#include "platform/core/event_loop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui.h"

#include <cstdint>
#include <memory>

namespace tarv {

class MacroControl;

class CEndRecordingDlg final : public ui::DialogHandler {
  public:
    static constexpr int kScreenMargin = 4;

    CEndRecordingDlg(ui::Ui& ui, MacroControl& control);
    ~CEndRecordingDlg() override;

    // Runs until the user ends the recording. It has no owner: the windows it would belong
    // to are hidden while it is up.
    int DoModal();
    ui::DialogWindow* window() const { return m_window.get(); }
    // The library ended the recording itself (Ctrl+Break, or the macro is full): nothing is
    // left to stop, and the window goes.
    void RecordingEnded();

    void onInitDialog(ui::DialogWindow& window) override;
    void onCommand(int id, int notifyCode) override;
    LResult handleMessage(Message message, WParam wParam, LParam lParam) override;

  private:
    void OnShown();
    void placeInCorner();
    void OnEndRecording();
    void stopPassingFocusOn();

    ui::Ui& m_ui;
    MacroControl& m_control;
    ui::DialogWindow* m_pWnd = nullptr;
    // Hands on the focus the desktop gives the window while it is new; 0 when it no longer does.
    EventLoop::TimerId m_focusTimer = 0;
    std::uint32_t m_focusWatchedMs = 0;
    std::unique_ptr<ui::DialogWindow> m_window;
};

} // namespace tarv
