// The input port on an X display: RECORD for the user's input, XTEST for playback.
#pragma once

#include "platform/input/input_port_base.h"

#include <memory>

namespace tarv::x11 {

// nullptr when the display cannot be opened or lacks RECORD or XTEST. The current event loop
// must be set; it watches the port's connections from then on.
std::unique_ptr<InputPortBase> openX11InputPort(const char* displayName = nullptr);

} // namespace tarv::x11
