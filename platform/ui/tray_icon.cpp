#include "platform/ui/tray_icon.h"

namespace tarv::ui {

TrayIcon::~TrayIcon() = default;

} // namespace tarv::ui
