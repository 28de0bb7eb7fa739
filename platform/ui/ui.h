// The ui port: message boxes, dialogs built from templates, the file-open dialog, help and the
// clipboard. A program builds its backend (Qt, or the scripted one in tests) and hands it to
// what shows boxes and dialogs.
#pragma once

#include "platform/core/types.h"
#include "platform/ui/tray_icon.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::ui {

// Message box styles: bits that combine one button set, one icon, one default button and one
// modality, as stored and passed around by the programs.
inline constexpr unsigned MB_OK = 0x0000;
inline constexpr unsigned MB_OKCANCEL = 0x0001;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x0002;
inline constexpr unsigned MB_YESNOCANCEL = 0x0003;
inline constexpr unsigned MB_YESNO = 0x0004;
inline constexpr unsigned MB_RETRYCANCEL = 0x0005;
inline constexpr unsigned MB_TYPEMASK = 0x000F;
inline constexpr unsigned MB_ICONSTOP = 0x0010;
inline constexpr unsigned MB_ICONHAND = MB_ICONSTOP;
inline constexpr unsigned MB_ICONQUESTION = 0x0020;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x0030;
inline constexpr unsigned MB_ICONINFORMATION = 0x0040;
inline constexpr unsigned MB_ICONASTERISK = MB_ICONINFORMATION;
inline constexpr unsigned MB_ICONMASK = 0x00F0;
inline constexpr unsigned MB_DEFBUTTON1 = 0x0000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x0100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x0200;
inline constexpr unsigned MB_DEFMASK = 0x0F00;
inline constexpr unsigned MB_APPLMODAL = 0x0000;
inline constexpr unsigned MB_SYSTEMMODAL = 0x1000;
inline constexpr unsigned MB_TASKMODAL = 0x2000;
inline constexpr unsigned MB_MODEMASK = 0x3000;

// Button results of message boxes and dialogs.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The caption a box gets when its caller names none.
inline constexpr std::string_view kDefaultCaption = "Error";

enum class BoxButtons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class BoxIcon { None, Stop, Question, Exclamation, Information };
enum class BoxModality { Application, System, Task };

struct MessageBox {
    Hwnd owner = 0;
    std::string text;
    std::string caption;
    unsigned style = MB_OK;

    BoxButtons buttons() const;
    BoxIcon icon() const;
    BoxModality modality() const;
    // The button results in the order the buttons appear.
    std::vector<int> buttonIds() const;
    // The result of the default button (the first one unless MB_DEFBUTTON2/3 names another).
    int defaultId() const;
    // The result when the user closes the box with Escape; 0 when the box cannot be escaped.
    int escapeId() const;
};

class DialogWindow;
class DialogHandler;
class Menu;
struct DialogTemplate;

struct OpenFileRequest {
    Hwnd owner = 0;
    std::string title;
    // Name and pattern pairs separated by '|', as "Text (*.txt) | *.txt ||".
    std::string filter;
    std::string initialDirectory;
    bool hideReadOnly = true;
    // Pixels to move the dialog down from where the system places it.
    int offsetY = 0;
};

class Ui {
  public:
    virtual ~Ui();

    // Shows the box and returns the result of the button chosen (IDOK ... IDNO).
    virtual int messageBox(const MessageBox& box) = 0;

    // Builds the dialog's window and controls from the template and calls the handler's
    // onInitDialog; the window stays hidden until shown or run. Returns null on failure.
    virtual std::unique_ptr<DialogWindow> createDialog(const DialogTemplate& dialogTemplate,
                                                       DialogHandler& handler, Hwnd owner) = 0;
    // Shows the dialog modally and returns the code given to endDialog.
    virtual int runModal(DialogWindow& dialog) = 0;

    // The chosen file's full path, or nothing when cancelled.
    virtual std::optional<std::string> openFileName(const OpenFileRequest& request) = 0;
    // Opens the help file (a directory of HTML pages) at a page; "" is the contents page.
    virtual bool showHelp(const std::string& helpFile, const std::string& page) = 0;

    virtual std::string clipboardText() = 0;
    virtual void setClipboardText(const std::string& text) = 0;

    // The default beep.
    virtual void beep();
    // The wait cursor over every window of the program, or the arrow again.
    virtual void setBusyCursor(bool busy);
    // Hands waiting window messages to their windows, for long steps that keep a Cancel
    // button alive without a loop of their own.
    virtual void processEvents();

    // The window's menu bar (window_menu.h); null when it has none, as a foreign window has not.
    virtual std::unique_ptr<Menu> windowMenu(Hwnd window);
    // The handle of this program's window that the desktop knows by that id (the shell port's
    // ShellWindow); 0 for none, and for a window of another program, which has no handle here.
    virtual Hwnd windowOfDesktop(std::uint64_t desktopWindow);
    // The program's icon in the desktop's tray, as long as the object lives; null where there
    // is no desktop to show one.
    virtual std::unique_ptr<TrayIcon> createTrayIcon(TrayActions actions);
};

// For a program without a desktop: boxes go to stderr and get their default button, no dialog
// can be built, and the clipboard is the object's own.
class StderrUi final : public Ui {
  public:
    int messageBox(const MessageBox& box) override;
    std::unique_ptr<DialogWindow> createDialog(const DialogTemplate& dialogTemplate, DialogHandler& handler,
                                               Hwnd owner) override;
    int runModal(DialogWindow& dialog) override;
    std::optional<std::string> openFileName(const OpenFileRequest& request) override;
    bool showHelp(const std::string& helpFile, const std::string& page) override;
    std::string clipboardText() override { return m_clipboard; }
    void setClipboardText(const std::string& text) override { m_clipboard = text; }

  private:
    std::string m_clipboard;
};

// A box through the given ui. A null caption gives kDefaultCaption.
int messageBox(Ui& ui, Hwnd owner, std::string_view text, const char* caption, unsigned style);

} // namespace tarv::ui
