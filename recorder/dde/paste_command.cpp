/*
 * Finds Paste by its text in the popups of a window's menu bar and posts that item's command to
 * the window. The search goes one level deep, in menu order, and the first match settles the
 * result.
 */
#include "recorder/dde/paste_command.h"

#include "platform/core/window_messages.h"
#include "platform/ui/window_menu.h"

#include <string>

namespace tarv::rec {

namespace {
// Item texts are read into a buffer of this many bytes and its terminator.
constexpr std::size_t kItemTextLimit = 63;
} // namespace

bool isPasteItemText(std::string_view text) {
    std::string label;
    // The limit counts raw bytes, before any "&" is dropped.
    for (char c : text.substr(0, kItemTextLimit)) {
        if (c != '&')
            label += c;
    }
    // "&Paste\tCtrl+V" has lost its "&" by now and is cut at the tab to "Paste"; "Paste Special"
    // keeps 13 characters and fails the length test below.
    for (std::size_t i = 0; i < label.size(); ++i) {
        const auto c = static_cast<unsigned char>(label[i]);
        if (c < 0x20 || c > 0x7E) {
            label.resize(i);
            break;
        }
    }
    while (!label.empty() && (label.back() == ' ' || label.back() == '\t'))
        label.pop_back();
    if (label.size() != 5)
        return false;
    constexpr std::string_view kPaste = "paste";
    for (std::size_t i = 0; i < label.size(); ++i) {
        // Setting bit 0x20 maps 'P' (0x50) to 'p' (0x70), so just the two cases of each letter
        // match.
        if ((label[i] | 0x20) != kPaste[i])
            return false;
    }
    return true;
}

bool invokePasteCommand(ui::Ui& ui, Hwnd window) {
    std::unique_ptr<ui::Menu> bar = ui.windowMenu(window);
    if (!bar)
        return false;
    sendMessage(window, ui::WM_INITMENU, 0, 0);
    for (int position = 0; position < bar->itemCount(); ++position) {
        if (bar->kind(position) != ui::MenuItemKind::Popup)
            continue;
        // Goes out before the items are read, since programs often enable or disable them in
        // answer to it.
        sendMessage(window, ui::WM_INITMENUPOPUP, 0, position);
        std::unique_ptr<ui::Menu> popup = bar->subMenu(position);
        if (!popup)
            continue;
        for (int item = 0; item < popup->itemCount(); ++item) {
            if (popup->kind(item) != ui::MenuItemKind::Command || !isPasteItemText(popup->itemText(item)))
                continue;
            if (popup->itemState(item) & ui::MF_DISABLED)
                return false;
            return postMessage(window, ui::WM_COMMAND, popup->itemId(item), 0);
        }
    }
    return false;
}

} // namespace tarv::rec
