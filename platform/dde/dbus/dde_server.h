// The server library: serves a Service on the session bus from the program's own event loop
// (the loop watches the bus connection; no threads). How to write a server: platform/dde/dde.h.
#pragma once

#include "platform/core/event_loop.h"
#include "platform/core/result.h"
#include "platform/dde/dde.h"

#include <memory>
#include <string>

namespace tarv::dde::dbus {

class DdeServer {
  public:
    // Owns the service's bus name (see bus_names.h) until destroyed. Fails when there is no
    // session bus, the bus has not taken the connection within the time-out, or another
    // program already serves the service.
    static Result<std::unique_ptr<DdeServer>> start(EventLoop& loop, const Service& service,
                                                    Timeout timeout = kTransactionTimeout);
    ~DdeServer();

    DdeServer(const DdeServer&) = delete;
    DdeServer& operator=(const DdeServer&) = delete;

    const std::string& busName() const;
    // False once the bus has closed the connection; the name is then gone.
    bool isConnected() const;

    struct State;

  private:
    explicit DdeServer(std::shared_ptr<State> state);
    // Shared with the loop's callbacks, so that a handler may destroy the server it runs in.
    std::shared_ptr<State> m_state;
};

} // namespace tarv::dde::dbus
