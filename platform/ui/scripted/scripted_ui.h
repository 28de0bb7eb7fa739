// Test backend of the ui port: records every message box, modal run, file dialog and help
// request, and answers them from a script. Dialog windows are built by an inner backend
// (the Qt one on an offscreen display) when one is given.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/ui.h"
#include "platform/ui/window_menu.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarv::ui {

class ScriptedUi final : public Ui {
  public:
    explicit ScriptedUi(Ui* dialogBackend = nullptr);
    ~ScriptedUi() override;

    // Answers for the next boxes, in order. A box with no answer waiting gets its default
    // button's result and is counted in unansweredBoxes().
    void answerBoxes(std::initializer_list<int> answers);
    void answerBox(int answer);
    // Or an answer chosen by looking at the box; tried when no queued answer is left.
    void onBox(std::function<int(const MessageBox&)> answerer);
    const std::vector<MessageBox>& boxes() const { return m_boxes; }
    std::vector<std::string> boxTexts() const;
    std::size_t unansweredBoxes() const { return m_unanswered; }
    void clearBoxes();

    // Scripts for the next modal runs, in order: each gets the dialog (initialised, shown)
    // and returns the end code, or -1 to leave the code the script set with endDialog or click.
    // A run with no script waiting ends with IDCANCEL.
    void answerModal(std::function<int(DialogWindow&)> script);
    const std::vector<std::string>& modalCaptions() const { return m_modalCaptions; }

    void answerOpenFile(std::optional<std::string> path);
    const std::vector<OpenFileRequest>& openFileRequests() const { return m_openFileRequests; }

    const std::vector<std::pair<std::string, std::string>>& helpRequests() const { return m_helpRequests; }

    int beeps() const { return m_beeps; }
    bool isBusy() const { return m_busy; }
    // Called each time the program hands waiting messages on: where a test acts as the user
    // in the middle of a long step.
    void onProcessEvents(std::function<void()> action) { m_onProcessEvents = std::move(action); }

    int messageBox(const MessageBox& box) override;
    std::unique_ptr<DialogWindow> createDialog(const DialogTemplate& dialogTemplate, DialogHandler& handler,
                                               Hwnd owner) override;
    int runModal(DialogWindow& dialog) override;
    std::optional<std::string> openFileName(const OpenFileRequest& request) override;
    bool showHelp(const std::string& helpFile, const std::string& page) override;
    std::string clipboardText() override { return m_clipboard; }
    void setClipboardText(const std::string& text) override { m_clipboard = text; }
    void beep() override { ++m_beeps; }
    void setBusyCursor(bool busy) override { m_busy = busy; }
    void processEvents() override;

    // Gives a window a menu bar made of the items, which must outlive it; null takes it away.
    // Windows without one ask the dialog backend.
    void setWindowMenu(Hwnd window, const std::vector<MenuItem>* items);
    std::unique_ptr<Menu> windowMenu(Hwnd window) override;

    // Names a window of the program by its desktop id (0 handle: a foreign window again).
    // Ids not named here ask the dialog backend.
    void setDesktopWindow(std::uint64_t desktopWindow, Hwnd window);
    Hwnd windowOfDesktop(std::uint64_t desktopWindow) override;

    // The tray icon the program made last: what a click and its menu do, and its tooltip while
    // it lives ("" once it is gone).
    std::unique_ptr<TrayIcon> createTrayIcon(TrayActions actions) override;
    const TrayActions& trayActions() const { return m_trayActions; }
    std::string trayToolTip() const { return m_trayToolTip ? *m_trayToolTip : std::string(); }

  private:
    TrayActions m_trayActions;
    std::shared_ptr<std::string> m_trayToolTip;
    Ui* m_dialogBackend;
    std::deque<int> m_answers;
    std::function<int(const MessageBox&)> m_answerer;
    std::vector<MessageBox> m_boxes;
    std::size_t m_unanswered = 0;
    std::deque<std::function<int(DialogWindow&)>> m_modalScripts;
    std::vector<std::string> m_modalCaptions;
    std::deque<std::optional<std::string>> m_openFileAnswers;
    std::vector<OpenFileRequest> m_openFileRequests;
    std::vector<std::pair<std::string, std::string>> m_helpRequests;
    std::string m_clipboard;
    int m_beeps = 0;
    bool m_busy = false;
    std::function<void()> m_onProcessEvents;
    std::map<Hwnd, const std::vector<MenuItem>*> m_menus;
    std::map<std::uint64_t, Hwnd> m_desktopWindows;
};

} // namespace tarv::ui
