// Sees that a window that was shown is really mapped, whatever a starting window manager did.
#pragma once

class QWidget;

namespace tarv::ui {

// A window manager that is still starting can drop the request to map a window that was shown
// meanwhile: the window then stays unmapped and never appears. Until the shown window is mapped
// (or hidden or minimised again), its map is asked for again once a second, for half a minute.
// Nothing happens outside X11.
void watchUntilMapped(QWidget* window);

} // namespace tarv::ui
