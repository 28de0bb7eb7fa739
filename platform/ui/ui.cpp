#include "platform/ui/ui.h"

#include "platform/ui/dialog.h"

#include <cstdio>

namespace tarv::ui {

namespace {
Ui* g_ui = nullptr;
}

BoxButtons MessageBox::buttons() const {
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return BoxButtons::OkCancel;
    case MB_ABORTRETRYIGNORE:
        return BoxButtons::AbortRetryIgnore;
    case MB_YESNOCANCEL:
        return BoxButtons::YesNoCancel;
    case MB_YESNO:
        return BoxButtons::YesNo;
    case MB_RETRYCANCEL:
        return BoxButtons::RetryCancel;
    default:
        return BoxButtons::Ok;
    }
}

BoxIcon MessageBox::icon() const {
    switch (style & MB_ICONMASK) {
    case MB_ICONSTOP:
        return BoxIcon::Stop;
    case MB_ICONQUESTION:
        return BoxIcon::Question;
    case MB_ICONEXCLAMATION:
        return BoxIcon::Exclamation;
    case MB_ICONINFORMATION:
        return BoxIcon::Information;
    default:
        return BoxIcon::None;
    }
}

BoxModality MessageBox::modality() const {
    switch (style & MB_MODEMASK) {
    case MB_SYSTEMMODAL:
        return BoxModality::System;
    case MB_TASKMODAL:
        return BoxModality::Task;
    default:
        return BoxModality::Application;
    }
}

std::vector<int> MessageBox::buttonIds() const {
    switch (buttons()) {
    case BoxButtons::Ok:
        return {IDOK};
    case BoxButtons::OkCancel:
        return {IDOK, IDCANCEL};
    case BoxButtons::AbortRetryIgnore:
        return {IDABORT, IDRETRY, IDIGNORE};
    case BoxButtons::YesNoCancel:
        return {IDYES, IDNO, IDCANCEL};
    case BoxButtons::YesNo:
        return {IDYES, IDNO};
    case BoxButtons::RetryCancel:
        return {IDRETRY, IDCANCEL};
    }
    return {IDOK};
}

int MessageBox::defaultId() const {
    std::vector<int> ids = buttonIds();
    std::size_t index = (style & MB_DEFMASK) >> 8;
    return index < ids.size() ? ids[index] : ids.front();
}

int MessageBox::escapeId() const {
    switch (buttons()) {
    case BoxButtons::Ok:
        return IDOK;
    case BoxButtons::OkCancel:
    case BoxButtons::YesNoCancel:
    case BoxButtons::RetryCancel:
        return IDCANCEL;
    case BoxButtons::AbortRetryIgnore:
    case BoxButtons::YesNo:
        return 0;
    }
    return 0;
}

Ui::~Ui() {
    if (g_ui == this)
        g_ui = nullptr;
}

namespace {

// Stands in until a program installs its backend, so a library's box never goes nowhere.
class StderrUi final : public Ui {
  public:
    int messageBox(const MessageBox& box) override {
        std::fprintf(stderr, "[%s] %s\n", box.caption.c_str(), box.text.c_str());
        return box.defaultId();
    }
    std::unique_ptr<DialogWindow> createDialog(const DialogTemplate&, DialogHandler&, Hwnd) override {
        return nullptr;
    }
    int runModal(DialogWindow&) override { return IDCANCEL; }
    std::optional<std::string> openFileName(const OpenFileRequest&) override { return std::nullopt; }
    bool showHelp(const std::string&, const std::string&) override { return false; }
    std::string clipboardText() override { return m_clipboard; }
    void setClipboardText(const std::string& text) override { m_clipboard = text; }

  private:
    std::string m_clipboard;
};

StderrUi g_stderrUi;

} // namespace

Ui& currentUi() {
    return g_ui ? *g_ui : g_stderrUi;
}

void setCurrentUi(Ui* ui) {
    g_ui = ui;
}

int messageBox(Hwnd owner, std::string_view text, const char* caption, unsigned style) {
    MessageBox box;
    box.owner = owner;
    box.text = std::string(text);
    box.caption = caption ? std::string(caption) : std::string(kDefaultCaption);
    box.style = style;
    return currentUi().messageBox(box);
}

} // namespace tarv::ui
