// The input port on an X display: RECORD for the user's input, XTEST for playback.
#pragma once

#include "platform/input/input_injector.h"
#include "platform/input/input_port_base.h"

#include <memory>
#include <string>

namespace tarv::x11 {

// nullptr when the display cannot be opened or lacks RECORD or XTEST. The loop watches the
// port's connections from then on; it and the clock must outlive the port. With an injector
// (Xwayland beside a compositor that XTEST does not reach) macros play through it, and the
// display still records its own programs.
std::unique_ptr<InputPortBase> openX11InputPort(EventLoop& loop, Clock& clock,
                                                const char* displayName = nullptr,
                                                std::unique_ptr<InputInjector> playback = nullptr);

// Why openX11InputPort cannot serve the display, for the user: no display, or a server without
// the RECORD or XTEST extension. Empty when nothing is missing.
std::string x11InputUnavailableReason(const char* displayName = nullptr);

} // namespace tarv::x11
