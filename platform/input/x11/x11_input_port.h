// The input port on an X display: RECORD for the user's input, XTEST for playback.
#pragma once

#include "platform/input/input_port_base.h"

#include <memory>

namespace tarv::x11 {

// nullptr when the display cannot be opened or lacks RECORD or XTEST. The loop watches the
// port's connections from then on; it and the clock must outlive the port.
std::unique_ptr<InputPortBase> openX11InputPort(EventLoop& loop, Clock& clock,
                                                const char* displayName = nullptr);

} // namespace tarv::x11
