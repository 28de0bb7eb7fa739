// The input port on a desktop whose portal offers RemoteDesktop (GNOME, KDE): played-back input
// goes to the desktop through a portal session, which the user allows at its first play.
// Nothing of the user's own input is seen through it.
#pragma once

#include "platform/core/result.h"
#include "platform/input/input_port_base.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarv::portal {

// The evdev keycode of the key that types a played virtual key in the desktop's keymap (the
// recorded scan code tells which key it was); nothing when the keymap has no such key.
using KeyLookup = std::function<std::optional<int>(std::uint8_t virtualKey, std::uint8_t scanCode)>;

struct PortalSettings {
    // Where the restore token is kept (restoreTokenPath()); empty: never kept.
    std::string tokenPath;
    // How long the user has to answer the desktop's consent dialog.
    std::chrono::milliseconds consentWait{120000};
    // Without a lookup a recorded key goes by its scan code, a compiled one by its keysym.
    KeyLookup keys;
    // Where the port's diagnostic lines go (the user's terminal); standard error when empty.
    std::function<void(const std::string&)> say;
};

// The port, or why the session bus has no RemoteDesktop portal. No session is made (and no
// dialog shown) until a macro first sends input.
Result<std::unique_ptr<InputPortBase>> openPortalInputPort(EventLoop& loop, Clock& clock,
                                                           PortalSettings settings);

} // namespace tarv::portal
