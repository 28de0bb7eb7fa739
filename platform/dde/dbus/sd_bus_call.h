// Owning handles for sd-bus objects and one method call with a time-out, shared by the client,
// the gateway and the server of this backend.
#pragma once

#include "platform/core/result.h"
#include "platform/dde/dde.h"

#include <systemd/sd-bus.h>

#include <functional>
#include <memory>
#include <string>

namespace tarv::dde::dbus {

struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageReleaser {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
struct SlotReleaser {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using BusPtr = std::unique_ptr<sd_bus, BusCloser>;
using MessagePtr = std::unique_ptr<sd_bus_message, MessageReleaser>;
using SlotPtr = std::unique_ptr<sd_bus_slot, SlotReleaser>;

// The errno a failed call is known by, as sd-bus maps the bus's error names: ServiceUnknown
// gives EHOSTUNREACH, NameHasNoOwner ENXIO, NoReply and a local time-out ETIMEDOUT.
bool isNoServer(const Error& error);
bool isTimeout(const Error& error);

// A connection to the session bus that the bus has taken (authenticated and greeted) within
// timeout. sd-bus would otherwise let the first call wait its own 90 s on a bus that accepts
// connections but never answers, as a stopped bus daemon does.
Result<BusPtr> openSessionBus(Timeout timeout, const char* description = nullptr);

// Calls member and waits at most timeout for its reply. append adds the arguments; its negative
// result (EINVAL for a text that is not UTF-8) fails the call before anything is sent.
Result<MessagePtr> callMethod(sd_bus* bus, const std::string& destination, const std::string& path,
                              const char* interface, const char* member, Timeout timeout,
                              const std::function<int(sd_bus_message*)>& append);

// A message for an errno that an sd-bus function returned, with what was being done.
Error busError(int negativeErrno, std::string_view what);

} // namespace tarv::dde::dbus
