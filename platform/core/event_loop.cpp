#include "platform/core/event_loop.h"

#include "platform/core/window_messages.h"

namespace tarv {

EventLoop::~EventLoop() {
    // Messages posted after the loop is gone must fail, not reach a destroyed object.
    detachMessageLoop(*this);
}

} // namespace tarv
