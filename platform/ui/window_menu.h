// A window's menu bar as other code walks it: pop-ups holding command items. A Menu is a live
// view, so what the window changes while it handles WM_INITMENU and WM_INITMENUPOPUP is what
// the walker reads next. Windows of our own programs answer through the ui that shows them; a
// foreign window has no menu the layer can read.
#pragma once

#include "platform/core/types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarv::ui {

// wParam: the command id; lParam 0 for a menu command.
inline constexpr Message WM_COMMAND = 0x0111;
// Sent before a walk so that the window can bring its menu up to date; wParam 0 (the layer has
// no menu handles).
inline constexpr Message WM_INITMENU = 0x0116;
// Sent before a pop-up is read; wParam 0, lParam the pop-up's position on the bar.
inline constexpr Message WM_INITMENUPOPUP = 0x0117;

// Item state bits. A disabled item carries both MF_GRAYED and MF_DISABLED.
inline constexpr unsigned MF_GRAYED = 0x0001;
inline constexpr unsigned MF_DISABLED = 0x0002;
inline constexpr unsigned MF_CHECKED = 0x0008;

enum class MenuItemKind { Command, Separator, Popup };

class Menu {
  public:
    virtual ~Menu();

    virtual int itemCount() const = 0;
    virtual MenuItemKind kind(int position) const = 0;
    // The id a command item posts with WM_COMMAND; 0 for other items.
    virtual std::uint16_t itemId(int position) const = 0;
    // As shown: "&" before the mnemonic and the shortcut after a tab, as in "&Paste\tCtrl+V".
    virtual std::string itemText(int position) const = 0;
    virtual unsigned itemState(int position) const = 0;
    // The pop-up a pop-up item opens; null for other items.
    virtual std::unique_ptr<Menu> subMenu(int position) const = 0;
};

// A menu kept as data, for a window that builds its own menu and for tests.
struct MenuItem {
    MenuItemKind kind = MenuItemKind::Command;
    std::string text{};
    std::uint16_t id = 0;
    unsigned state = 0;
    std::vector<MenuItem> items{}; // of a pop-up
};

// A live view of the items, which must outlive it.
std::unique_ptr<Menu> menuOf(const std::vector<MenuItem>& items);

} // namespace tarv::ui
