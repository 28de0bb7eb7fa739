// The keyboard, mouse and shell procedures that report hot keys, hot clicks and top-level
// windows to the main client window, and the pass-through message hooks.
#pragma once

#include <cstdint>

namespace tarv::rec {

struct MessageHookState {
    std::uint16_t pendingRelease = 0;
    // The layer has no hooks on window procedures or message retrieval, so these are the
    // library's own tokens; the procedures observe nothing either way.
    std::uint32_t callWndHook = 0;
    std::uint32_t getMsgHook = 0;
    std::uint32_t nextToken = 0x00010001;
};

} // namespace tarv::rec
