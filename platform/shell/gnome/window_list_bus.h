// Where the GNOME Shell extension window-list@tarvex.org answers on the session bus; the shell
// port and the portal's playback both ask it.
#pragma once

namespace tarv {

inline constexpr const char* kWindowListExtension = "window-list@tarvex.org";
inline constexpr const char* kWindowListBusName = "org.tarvex.WindowList";
inline constexpr const char* kWindowListPath = "/org/tarvex/WindowList";
inline constexpr const char* kWindowListInterface = "org.tarvex.WindowList1";

} // namespace tarv
