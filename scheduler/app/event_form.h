// Dialog 101, the main event form: edits one event at a time, owns the one-second clock and
// the warning windows, and is the recorder library's main client window.
#pragma once

#include "platform/core/event_loop.h"
#include "platform/core/result.h"
#include "platform/ui/dialog.h"
#include "platform/ui/field_exchange.h"
#include "platform/ui/tray_icon.h"
#include "scheduler/app/app_context.h"
#include "scheduler/engine/clock_display.h"
#include "scheduler/engine/warning_windows.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarv {

class CEvent;
class CWarningWindow;
class ClockTick;
class EventRunner;
class MacroControl;
class RecorderLink;
struct PasswordKeeper;
namespace ui {
class Printer;
}

// What the form needs from the rest of the program.
struct FormServices {
    RecorderLink* recorder = nullptr;
    EventRunner* runner = nullptr;
    // SaveAll: the macro file, then the event file. The form shows what went wrong.
    std::function<Status()> saveAll;
    // How reading the event file at start went; a failure is shown once the form is up.
    Status eventFileLoad;
    std::string macroFilePath;
    std::string helpDirectory;
    // The default printer of the log viewer; null when printing is not wired.
    ui::Printer* printer = nullptr;
    // Recording and playing macros, and the password; the Macros command and the password
    // step of Delete Event need them.
    MacroControl* macros = nullptr;
    PasswordKeeper* password = nullptr;
    ui::ShowCommand startShow = ui::ShowCommand::Normal;
    // Called once the form's initialisation is done, with its window.
    std::function<void(Hwnd)> opened;
    // After Delete Event, with the title: what is kept of the title elsewhere goes with it.
    std::function<void(const std::string& title)> eventDeleted;
};

class CEventForm final : public ui::DialogHandler, public WarningWindows, public ClockDisplay {
  public:
    CEventForm(AppContext& context, FormServices services);
    ~CEventForm() override;

    // Builds the form (its initialisation runs). False when no window could be made.
    bool Create();
    // Runs the built form modally until Exit ends it.
    int RunModal();

    Hwnd hwnd() const;
    AppContext& context() const { return m_context; }
    ui::DialogWindow* window() const { return m_pWnd; }
    ClockTick* clockTick() const { return m_tick.get(); }

    // Operations other dialogs use.
    void FillTitleList(bool selectFirst);
    void ShowEvent(int listIndex);
    void Reset();

    // Commands.
    void NewEvent() { Reset(); }
    void SaveEvent();
    void DeleteEvent();
    void SetCurrent();
    void Test();
    void Browse();
    void Macros();
    void Calendar();
    void Special();
    void LogFile();
    void Review();
    void Help();
    void Minimize();
    void Exit();

    // Every run of an event goes through the clock, which holds it back while a macro
    // records or plays.
    void runEvent(CEvent& event);

    // The event list changed outside the form (the control command): the title list shows it at
    // once, and the fields too when they show the changed event; a title being typed stays.
    void eventsChangedElsewhere(const std::string& title);
    // Restored if minimized, raised and activated.
    void bringForward();
    // Why the list must not change from outside now: one of the form's commands is under way, and
    // its boxes and dialogs hold on to events and places in the list. Nothing when idle.
    std::optional<std::string> busyReason() const;
    PasswordKeeper* password() const { return m_services.password; }
    // Called by a warning window that is done: its map entry goes now, the window itself
    // once its own handlers have returned.
    void closeWarningWindow(const std::string& key);
    CWarningWindow* warningWindow(const std::string& title) const;

    // ui::DialogHandler
    void onInitDialog(ui::DialogWindow& window) override;
    void onCommand(int id, int notifyCode) override;
    void onSize(bool minimized) override;
    // The window manager's close is the Exit button: on a desktop, a close that does nothing
    // looks like a hung program.
    bool handlesClose() const override { return true; }
    void onClose() override { Exit(); }
    LResult handleMessage(Message message, WParam wParam, LParam lParam) override;

    // WarningWindows
    std::vector<std::string> openTitles() const override;
    void tick(const std::string& title) override;
    void open(CEvent& event) override;

    // ClockDisplay
    bool isMinimized() const override;
    void setClockText(ClockText which, const std::string& text) override;

    // Fields exchanged with the controls.
    std::string m_strEvent;
    bool m_bWarningBox = false;
    bool m_bDisableBox = false;
    int m_nHour = 12;
    int m_nMinute = 0;
    int m_nMonth = 1;
    int m_nYear = 1995;
    int m_nDay = 1;
    std::string m_strDescription;
    std::string m_strMacroName;
    int m_nMinutesAhead = 0;

  private:
    // Loads the fields into the controls, or collects and validates them (false on the
    // first bad field, whose prompt has been shown).
    bool UpdateData(ui::Exchange direction);
    void RewriteSmallNumbers();
    void SetAmPm(int pm);
    int MessageBox(std::string_view text, unsigned style);
    void SaveAll();
    void ShowStartNotices(const Status& macroFileLoad);
    void DestroyClosedWarnings();
    void ShowTrayIcon();
    void UpdateTrayToolTip();
    void ExitFromTray();

    AppContext& m_context;
    FormServices m_services;
    // The form's window; set when its initialisation begins, before m_window is.
    ui::DialogWindow* m_pWnd = nullptr;
    std::unique_ptr<ui::DialogWindow> m_window;
    std::unique_ptr<ClockTick> m_tick;
    std::unique_ptr<ui::TrayIcon> m_trayIcon;
    EventLoop::TimerId m_trayTimer = 0;
    std::map<std::string, std::unique_ptr<CWarningWindow>> m_warningWindows;
    std::vector<std::unique_ptr<CWarningWindow>> m_closedWarnings;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Commands under way (a box of one can let another start).
    int m_commandDepth = 0;
};

} // namespace tarv
