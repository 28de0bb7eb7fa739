// The keyboard, mouse and shell procedures that report hot keys, hot clicks and top-level
// windows to the main client window, and the pass-through message hooks.
#pragma once

#include "platform/core/types.h"

namespace tarv::rec {

// Forgets the pending release and the message hooks, for tests that start from an idle library.
void resetMessageHooks();

} // namespace tarv::rec
