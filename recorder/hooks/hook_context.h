// What recording, playback and the message hooks share inside the library: the input port,
// each other's hook state, and the library's own system-modal boxes.
#pragma once

#include "platform/core/types.h"
#include "platform/input/input_port.h"

#include <string_view>

namespace tarv::rec {

// The process's input port; on first use without one, the X display's, and a port that sees
// and plays nothing when there is no display.
InputPort& hookInputPort();

bool recordHookInstalled();
bool playbackHookInstalled();
// While playback waits for Enter, the keyboard procedure does the pause's work.
bool userPauseActive();
LResult userPauseKey(int code, WParam virtualKey, LParam keyData);

// A system-modal box owned by the active window; journal hooks hear its beginning and end.
int systemModalBox(std::string_view text, const char* caption, unsigned style);

} // namespace tarv::rec
