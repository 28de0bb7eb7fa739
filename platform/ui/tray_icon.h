// An icon of the program in the desktop's tray (its notification area) while the program runs.
#pragma once

#include <functional>
#include <string>

namespace tarv::ui {

struct TrayActions {
    // A click on the icon, and its menu's Restore.
    std::function<void()> restore;
    // The menu's Exit.
    std::function<void()> exit;
};

// Where the desktop has no tray, the icon is never seen and nothing else changes.
class TrayIcon {
  public:
    virtual ~TrayIcon();
    virtual void setToolTip(const std::string& text) = 0;
};

} // namespace tarv::ui
