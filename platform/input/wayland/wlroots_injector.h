// Macros played into a wlroots compositor (sway and others): a client of its virtual keyboard
// (zwp_virtual_keyboard_v1, with the seat's own keymap) and virtual pointer
// (zwlr_virtual_pointer_v1). Writes wait on a full socket and are paced at full speed.
#pragma once

#include "platform/core/event_loop.h"
#include "platform/core/result.h"
#include "platform/input/input_injector.h"
#include "platform/session/session_facts.h"

#include <memory>

namespace tarv::wl {

// Whether the session offers the virtual keyboard this injector needs.
bool offersVirtualKeyboard(const SessionFacts& facts);

// displayName nullptr: $WAYLAND_DISPLAY. The loop watches the connection; it must outlive the
// injector.
Result<std::unique_ptr<InputInjector>> openWlrootsInjector(EventLoop& loop,
                                                           const char* displayName = nullptr);

} // namespace tarv::wl
