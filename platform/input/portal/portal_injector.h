// Plays macros on a desktop whose portal offers RemoteDesktop (GNOME, KDE): the input goes to
// the desktop through a portal session, which the user allows at the first play.
#pragma once

#include "platform/core/result.h"
#include "platform/input/input_injector.h"
#include "platform/input/xkb/keymap_lookup.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarv::portal {

struct PortalSettings {
    // Where the restore token is kept (restoreTokenPath()); empty: never kept.
    std::string tokenPath;
    // How long the user has to answer the desktop's consent dialog.
    std::chrono::milliseconds consentWait{120000};
    // The user's keymap: keys are looked up in it. Without one a recorded key goes by its scan
    // code and a compiled one by its keysym.
    std::unique_ptr<xkb::Keymap> keymap;
    // Where the injector's diagnostic lines go (the user's terminal); standard error when empty.
    std::function<void(const std::string&)> say;
    // The window that has the keyboard, 0 for none or unknown. Given, the playback goes on after
    // the consent dialog only once the window that had the keyboard before it has it again, or
    // when focusReturnWait has passed; otherwise the first keys would go to the closing dialog.
    std::function<std::uint64_t()> focusedWindow;
    std::chrono::milliseconds focusReturnWait{3000};
    // Waits between two looks at the focus; the thread sleeps unless told otherwise.
    std::function<void(std::chrono::milliseconds)> pause;
};

// The injector, or why the session bus has no RemoteDesktop portal. No session is made (and no
// dialog shown) until a macro first sends input.
Result<std::unique_ptr<InputInjector>> openPortalInjector(PortalSettings settings);

// As a session's backend table opens it: the user's keymap from the compositor, the token in
// the data directory.
Result<std::unique_ptr<InputInjector>> openDesktopPortalInjector();

} // namespace tarv::portal
