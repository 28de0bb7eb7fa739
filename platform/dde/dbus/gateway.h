// Conversations with existing session-bus services: the service is a bus name, the topic an
// object path. Values travel as text both ways (see bus_text.h).
#pragma once

#include "platform/dde/dde.h"

#include <systemd/sd-bus.h>

namespace tarv::dde::dbus {

// Succeeds when the name's owner (started by the bus if it can be) answers a ping at the path.
Result<std::unique_ptr<Conversation>> connectGateway(sd_bus* bus, std::string_view service,
                                                     std::string_view topic, Timeout timeout);

} // namespace tarv::dde::dbus
