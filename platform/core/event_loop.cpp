#include "platform/core/event_loop.h"

namespace tarv {

namespace {
EventLoop* g_loop = nullptr;
}

EventLoop::~EventLoop() {
    if (g_loop == this)
        g_loop = nullptr;
}

EventLoop* currentEventLoop() { return g_loop; }
void setCurrentEventLoop(EventLoop* loop) { g_loop = loop; }

} // namespace tarv
