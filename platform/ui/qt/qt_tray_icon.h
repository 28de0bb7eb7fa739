// The tray icon through QSystemTrayIcon: a StatusNotifierItem where a host answers on the
// session bus, an XEmbed icon in an X tray otherwise.
#pragma once

#include "platform/ui/tray_icon.h"

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace tarv::ui {

class QtTrayIcon final : public TrayIcon {
  public:
    explicit QtTrayIcon(TrayActions actions);
    ~QtTrayIcon() override;

    void setToolTip(const std::string& text) override;

  private:
    TrayActions m_actions;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
};

} // namespace tarv::ui
