// Which window has the keyboard, as GNOME Shell's window list extension says: the portal's
// consent dialog takes the keyboard from the window a macro plays into, and gives it back in
// the desktop's own time, after the portal has already said yes.
#pragma once

#include <cstdint>
#include <functional>

namespace tarv::portal {

// Asks on a session bus connection of its own, opened at the first call; 0 when no window has
// the keyboard, the extension does not answer, or there is no session bus.
std::function<std::uint64_t()> windowListFocus();

} // namespace tarv::portal
