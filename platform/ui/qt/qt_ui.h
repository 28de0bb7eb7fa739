// The ui port on Qt 6 Widgets. Needs a QApplication.
#pragma once

#include "platform/ui/control_class.h"
#include "platform/ui/ui.h"

#include <map>
#include <memory>

class QWidget;

namespace tarv::ui {

class QtHelpWindow;

// Where message boxes go. A program that runs with no screen to show them (Qt's offscreen
// platform) writes them to stderr and takes their default button, as StderrUi does: a box
// nobody can see would otherwise hold the program in its loop for good.
enum class BoxesGo { OnScreen, ToStandardError };

// Whether the Qt application's windows can be seen: not on the offscreen or minimal platforms.
bool windowsAreShown();

class QtUi final : public Ui {
  public:
    explicit QtUi(BoxesGo boxes = BoxesGo::OnScreen);
    ~QtUi() override;

    int messageBox(const MessageBox& box) override;
    std::unique_ptr<DialogWindow> createDialog(const DialogTemplate& dialogTemplate, DialogHandler& handler,
                                               Hwnd owner) override;
    int runModal(DialogWindow& dialog) override;
    std::optional<std::string> openFileName(const OpenFileRequest& request) override;
    bool showHelp(const std::string& helpFile, const std::string& page) override;
    std::string clipboardText() override;
    void setClipboardText(const std::string& text) override;
    void beep() override;
    void setBusyCursor(bool busy) override;
    void processEvents() override;
    std::unique_ptr<Menu> windowMenu(Hwnd window) override;
    Hwnd windowOfDesktop(std::uint64_t desktopWindow) override;
    std::unique_ptr<TrayIcon> createTrayIcon(TrayActions actions) override;

    // Where dialogs look up the classes of their Custom controls; none by default.
    void setControlClasses(const ControlClasses* classes) { m_controlClasses = classes; }
    const ControlClasses* controlClasses() const { return m_controlClasses; }

    // The top-level widget of a window of this backend, for owning boxes and dialogs.
    QWidget* widgetFor(Hwnd hwnd) const;
    void registerWidget(Hwnd hwnd, QWidget* widget);
    void unregisterWidget(Hwnd hwnd);

  private:
    std::map<Hwnd, QWidget*> m_widgets;
    std::unique_ptr<QtHelpWindow> m_helpWindow;
    BoxesGo m_boxes;
    const ControlClasses* m_controlClasses = nullptr;
    bool m_busy = false;
};

} // namespace tarv::ui
