// tarvex's side of its bus interface: owns org.tarvex.Scheduler and serves the control requests
// from the program's own event loop (the loop watches the bus connection; no threads). Only
// callers of the user who runs tarvex are served.
#pragma once

#include "platform/core/event_loop.h"
#include "platform/core/result.h"

#include <chrono>
#include <functional>
#include <memory>

namespace tarv {
class EventControl;
}

namespace tarv::control {

class ControlServer {
  public:
    // Fails when there is no session bus or another program owns the name. raise brings the form
    // forward. The control and the loop must outlive the server.
    static Result<std::unique_ptr<ControlServer>> start(EventLoop& loop, EventControl& control,
                                                        std::function<void()> raise,
                                                        std::chrono::milliseconds timeout);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    struct State;

  private:
    explicit ControlServer(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

} // namespace tarv::control
