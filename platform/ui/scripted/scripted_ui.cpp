/*
 * Plays the user's part without a screen: boxes, modal dialogs and file choosers are answered from
 * queues filled beforehand, and each request is recorded for later inspection. Answers are used up
 * in the order they were queued, and an empty queue has a fixed fallback. Real dialogs come from
 * the optional backend. Menus and desktop windows are looked up in the tables set here first, then
 * in the backend.
 */
#include "platform/ui/scripted/scripted_ui.h"

namespace tarv::ui {

ScriptedUi::ScriptedUi(Ui* dialogBackend) : m_dialogBackend(dialogBackend) {}

ScriptedUi::~ScriptedUi() = default;

void ScriptedUi::answerBoxes(std::initializer_list<int> answers) {
    m_answers.insert(m_answers.end(), answers.begin(), answers.end());
}

void ScriptedUi::answerBox(int answer) {
    m_answers.push_back(answer);
}

void ScriptedUi::onBox(std::function<int(const MessageBox&)> answerer) {
    m_answerer = std::move(answerer);
}

std::vector<std::string> ScriptedUi::boxTexts() const {
    std::vector<std::string> texts;
    for (const MessageBox& box : m_boxes)
        texts.push_back(box.text);
    return texts;
}

// Forgets the recorded boxes and the unanswered count; queued answers and the answerer stay in
// force.
void ScriptedUi::clearBoxes() {
    m_boxes.clear();
    m_unanswered = 0;
}

void ScriptedUi::answerModal(std::function<int(DialogWindow&)> script) {
    m_modalScripts.push_back(std::move(script));
}

void ScriptedUi::answerOpenFile(std::optional<std::string> path) {
    m_openFileAnswers.push_back(std::move(path));
}

// Queued answers come first, then the answerer. Only a box that neither handles counts as
// unanswered and gets its default.
int ScriptedUi::messageBox(const MessageBox& box) {
    m_boxes.push_back(box);
    if (!m_answers.empty()) {
        int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    if (m_answerer)
        return m_answerer(box);
    ++m_unanswered;
    return box.defaultId();
}

std::unique_ptr<DialogWindow> ScriptedUi::createDialog(const DialogTemplate& dialogTemplate,
                                                       DialogHandler& handler, Hwnd owner) {
    if (!m_dialogBackend)
        return nullptr;
    return m_dialogBackend->createDialog(dialogTemplate, handler, owner);
}

int ScriptedUi::runModal(DialogWindow& dialog) {
    m_modalCaptions.push_back(dialog.caption());
    // A dialog that has already ended uses up no script.
    if (dialog.isEnded())
        return dialog.endCode();
    if (m_modalScripts.empty()) {
        dialog.endDialog(IDCANCEL);
        return IDCANCEL;
    }
    // Taken off the queue before it runs, so a modal dialog opened from within the script gets the
    // next one.
    auto script = std::move(m_modalScripts.front());
    m_modalScripts.pop_front();
    dialog.show(ShowCommand::Normal);
    int code = script(dialog);
    // A code of 0 or more ends the dialog with it. A negative one keeps the result the dialog
    // reached itself: if the script made it end with IDOK and returns -1, the result is IDOK. If
    // it is still open, it is cancelled.
    if (code >= 0)
        dialog.endDialog(code);
    else if (!dialog.isEnded())
        dialog.endDialog(IDCANCEL);
    dialog.show(ShowCommand::Hide);
    return dialog.endCode();
}

std::optional<std::string> ScriptedUi::openFileName(const OpenFileRequest& request) {
    m_openFileRequests.push_back(request);
    if (m_openFileAnswers.empty())
        return std::nullopt;
    auto answer = std::move(m_openFileAnswers.front());
    m_openFileAnswers.pop_front();
    return answer;
}

void ScriptedUi::processEvents() {
    if (m_dialogBackend)
        m_dialogBackend->processEvents();
    if (m_onProcessEvents)
        m_onProcessEvents();
}

bool ScriptedUi::showHelp(const std::string& helpFile, const std::string& page) {
    m_helpRequests.emplace_back(helpFile, page);
    return true;
}

// Keeps the pointer, not a copy, so the items must live until they are replaced or removed with
// null.
void ScriptedUi::setWindowMenu(Hwnd window, const std::vector<MenuItem>* items) {
    if (items)
        m_menus[window] = items;
    else
        m_menus.erase(window);
}

std::unique_ptr<Menu> ScriptedUi::windowMenu(Hwnd window) {
    if (auto found = m_menus.find(window); found != m_menus.end())
        return menuOf(*found->second);
    return m_dialogBackend ? m_dialogBackend->windowMenu(window) : nullptr;
}

void ScriptedUi::setDesktopWindow(std::uint64_t desktopWindow, Hwnd window) {
    if (window)
        m_desktopWindows[desktopWindow] = window;
    else
        m_desktopWindows.erase(desktopWindow);
}

Hwnd ScriptedUi::windowOfDesktop(std::uint64_t desktopWindow) {
    if (auto found = m_desktopWindows.find(desktopWindow); found != m_desktopWindows.end())
        return found->second;
    return m_dialogBackend ? m_dialogBackend->windowOfDesktop(desktopWindow) : 0;
}

namespace {

class ScriptedTrayIcon final : public TrayIcon {
  public:
    explicit ScriptedTrayIcon(std::shared_ptr<std::string> toolTip) : m_toolTip(std::move(toolTip)) {}
    // The text is shared with ScriptedUi, which sees it become empty when the icon goes.
    ~ScriptedTrayIcon() override { m_toolTip->clear(); }
    void setToolTip(const std::string& text) override { *m_toolTip = text; }

  private:
    std::shared_ptr<std::string> m_toolTip;
};

} // namespace

std::unique_ptr<TrayIcon> ScriptedUi::createTrayIcon(TrayActions actions) {
    m_trayActions = std::move(actions);
    // A fresh string for each icon, so destroying an earlier one cannot clear the tooltip of its
    // successor.
    m_trayToolTip = std::make_shared<std::string>();
    return std::make_unique<ScriptedTrayIcon>(m_trayToolTip);
}

} // namespace tarv::ui
