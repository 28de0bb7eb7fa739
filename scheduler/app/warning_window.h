// Dialog 109: tells the user that an event with a warning has come due, and runs it when
// nobody answers.
#pragma once

#include "platform/ui/dialog.h"
#include "scheduler/engine/warning_countdown.h"

#include <memory>
#include <string>

namespace tarv {

class CEvent;
class CEventForm;

class CWarningWindow final : public ui::DialogHandler {
  public:
    CWarningWindow(CEventForm& form, CEvent& event);
    ~CWarningWindow() override;

    // Builds the window, owned by the form, and shows it. False when no window could be made.
    bool Create();
    void Tick();
    void RunEventNow();
    void CancelEvent();
    void Snooze();

    ui::DialogWindow* window() const { return m_window.get(); }
    CEvent* event() const { return m_pEvent; }
    const WarningCountdown& countdown() const { return m_countdown; }

    void onInitDialog(ui::DialogWindow& window) override;
    void onCommand(int id, int notifyCode) override;

    CEventForm* m_pForm;
    CEvent* m_pEvent;
    // The title the form's map holds this window under, kept in case the event is renamed
    // (a save may change the title's case) while the window is open.
    std::string m_strKey;

  private:
    void close();

    WarningCountdown m_countdown;
    std::unique_ptr<ui::DialogWindow> m_window;
    bool m_bClosed = false;
};

} // namespace tarv
