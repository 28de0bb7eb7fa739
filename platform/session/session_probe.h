// Reads the session's facts from the environment, the compositor and the session bus.
#pragma once

#include "platform/session/session_facts.h"

namespace tarv {

// Asks the compositor for its globals (one round trip) and the session bus for its names only
// in a Wayland session: an X11 session needs neither.
SessionFacts probeSession();

} // namespace tarv
