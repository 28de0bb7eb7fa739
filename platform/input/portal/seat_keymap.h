// The keymap the compositor gives its seat's keyboard: the user's own layout.
#pragma once

#include "platform/core/result.h"
#include "platform/input/xkb/keymap_lookup.h"

#include <memory>

namespace tarv::portal {

// From the compositor of $WAYLAND_DISPLAY; else XKB_DEFAULT_LAYOUT (and its variant and
// options), else the US layout. Fails only when xkbcommon can make no keymap at all.
Result<std::unique_ptr<xkb::Keymap>> userKeymap();

} // namespace tarv::portal
