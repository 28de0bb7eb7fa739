// What a virtual keyboard and pointer send the compositor, one call per request, so the logic
// that makes them from macro records runs against a fake in the tests.
#pragma once

#include "platform/input/xkb/keymap_lookup.h"

#include <cstdint>

namespace tarv::wl {

class VirtualInputWire {
  public:
    virtual ~VirtualInputWire() = default;
    // Times are the records' own millisecond ticks.
    virtual void key(std::uint32_t time, std::uint32_t keycode, bool pressed) = 0;
    virtual void modifiers(const xkb::KeyboardState::Serialized& state) = 0;
    // A point of the whole desktop, its top left corner 0, 0.
    virtual void motionAbsolute(std::uint32_t time, int x, int y) = 0;
    // Button codes as linux/input-event-codes.h numbers them (BTN_LEFT 0x110).
    virtual void button(std::uint32_t time, std::uint32_t code, bool pressed) = 0;
    // Ends a pointer event.
    virtual void frame() = 0;
};

} // namespace tarv::wl
