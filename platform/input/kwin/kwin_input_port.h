// The input port on KWin's Wayland session: playback through KWin's fake-input protocol
// (org_kde_kwin_fake_input). KWin offers it only to programs whose desktop entry asks for it
// (X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input). No Wayland protocol shows a program
// the input meant for others, so nothing is recorded through this port.
#pragma once

#include "platform/input/input_port_base.h"
#include "platform/input/kwin/fake_input_translation.h"

#include <memory>
#include <string>

namespace tarv::kwin {

struct KWinInputOpening {
    std::unique_ptr<InputPortBase> port;
    // Why there is no port, for the user; empty when there is one.
    std::string reason;
};

// Connects to the compositor of WAYLAND_DISPLAY. keys turns virtual keys into the user's key
// codes; the loop watches the connection from then on. All three must outlive the port.
KWinInputOpening openKWinInputPort(EventLoop& loop, Clock& clock, std::unique_ptr<KeyCodes> keys);

// The desktop entry that grants fake input names this program by its full path.
std::string fakeInputRefusedReason(const std::string& programFile);

} // namespace tarv::kwin
