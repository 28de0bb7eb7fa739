#include "platform/ui/ui.h"

#include "platform/ui/dialog.h"

#include <cstdio>

namespace tarv::ui {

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
    // MB_OK lands here, and so do the values 6 to 15 that name no set, so an unknown style still
    // has a button.
    default:
        return BoxButtons::Ok;
    }
}

BoxIcon MessageBox::icon() const {
    // The icon is a number within its field, not a set of flags: MB_ICONEXCLAMATION, 0x30,
    // contains the bits of both 0x10 and 0x20, so the whole field has to be compared.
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
    // The shift makes the field an index: MB_YESNO with MB_DEFBUTTON2 gives 0x0100 >> 8 = 1, which
    // is IDNO. An index past the last button, as MB_DEFBUTTON3 on two buttons, falls back to the
    // first.
    std::size_t index = (style & MB_DEFMASK) >> 8;
    return index < ids.size() ? ids[index] : ids.front();
}

// Sets with a Cancel button give its id and a lone OK gives IDOK. The 0 for the others cannot be
// mistaken for a button, as the ids start at 1.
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

Ui::~Ui() = default;

void Ui::beep() {}

void Ui::setBusyCursor(bool) {}

void Ui::processEvents() {}

Hwnd Ui::windowOfDesktop(std::uint64_t) {
    return 0;
}

std::unique_ptr<TrayIcon> Ui::createTrayIcon(TrayActions) {
    return nullptr;
}

int StderrUi::messageBox(const MessageBox& box) {
    std::fprintf(stderr, "[%s] %s\n", box.caption.c_str(), box.text.c_str());
    return box.defaultId();
}

std::unique_ptr<DialogWindow> StderrUi::createDialog(const DialogTemplate&, DialogHandler&, Hwnd) {
    return nullptr;
}

int StderrUi::runModal(DialogWindow&) {
    return IDCANCEL;
}

std::optional<std::string> StderrUi::openFileName(const OpenFileRequest&) {
    return std::nullopt;
}

bool StderrUi::showHelp(const std::string&, const std::string&) {
    return false;
}

int messageBox(Ui& ui, Hwnd owner, std::string_view text, const char* caption, unsigned style) {
    MessageBox box;
    box.owner = owner;
    box.text = std::string(text);
    // The null test is needed because a std::string must not be built from a null pointer. An
    // empty caption is not null and stays empty.
    box.caption = caption ? std::string(caption) : std::string(kDefaultCaption);
    box.style = style;
    return ui.messageBox(box);
}

} // namespace tarv::ui
