// The target window's own Paste menu command, found by walking its menu bar as the user would
// read it, so that any program with an Edit menu takes a paste the same way.
#pragma once

#include "platform/core/types.h"
#include "platform/ui/ui.h"

#include <string_view>

namespace tarv::rec {

// Whether an item's text names Paste: every "&" removed, cut at the first byte that is not
// printable ASCII (which drops a shortcut after a tab), trailing blanks removed, and then
// "Paste" in any case.
bool isPasteItemText(std::string_view text);

// Tells the window to bring its menu up to date and posts it the command of the first item
// named Paste, unless that item is disabled. Returns whether a command was posted.
bool invokePasteCommand(ui::Ui& ui, Hwnd window);

} // namespace tarv::rec
