// Menu bars of Qt windows as the ui port's Menu. A menu action's command id is its data() as
// a number; hidden actions are not on the menu.
#pragma once

#include "platform/ui/window_menu.h"

#include <cstdint>

class QWidget;

namespace tarv::ui {

// The property that names a top-level widget's window handle, so that any ui of the process can
// find the widget of a window another one shows.
inline constexpr const char* kWindowHandleProperty = "tarvexWindowHandle";

// The top-level widget carrying the handle, or null.
QWidget* qtWidgetOfWindow(Hwnd window);
// The handle a top-level widget of any ui of the process carries, found by the id its native
// window has on the desktop; 0 when none has it.
Hwnd qtWindowOfDesktop(std::uint64_t desktopWindow);
// The widget's menu bar; null when it has none or an empty one.
std::unique_ptr<Menu> qtWindowMenu(QWidget* window);

} // namespace tarv::ui
