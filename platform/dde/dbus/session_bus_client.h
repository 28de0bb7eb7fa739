// The dde port's client on the D-Bus session bus. A service name with a dot goes through the
// gateway to an existing bus service: the topic is an object path, a request or poke item is
// "interface.property" (Properties.Get and Set) and an execute item "interface.method", called
// with the command as its one string argument. Any other name reaches a server of this system.
#pragma once

#include "platform/dde/dde.h"

namespace tarv::dde::dbus {

// Each initialize() opens a connection of its own to $DBUS_SESSION_BUS_ADDRESS, closed with the
// client; nothing is cached between instances. It fails when the bus has not taken the
// connection within the time-out.
class SessionBusClients final : public ClientFactory {
  public:
    explicit SessionBusClients(Timeout timeout = kTransactionTimeout) : m_timeout(timeout) {}

    Result<std::unique_ptr<Client>> initialize() override;

  private:
    Timeout m_timeout;
};

} // namespace tarv::dde::dbus
