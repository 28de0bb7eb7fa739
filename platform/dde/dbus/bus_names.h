// How services of the port are named on the session bus. Pure logic: the server, the client
// and programs written in other languages all follow these rules.
#pragma once

#include "platform/core/result.h"

#include <string>
#include <string_view>

namespace tarv::dde::dbus {

// A server of service S owns kBusNamePrefix + element(S) and serves kObjectPath, kInterface:
//   HasTopic(s topic) -> b, Request(s topic, s item) -> s,
//   Poke(s topic, s item, s data) -> b, Execute(s topic, s command) -> b.
inline constexpr std::string_view kBusNamePrefix = "org.tarvex.dde.";
inline constexpr std::string_view kObjectPath = "/org/tarvex/dde";
inline constexpr std::string_view kInterface = "org.tarvex.Dde1";
// The error a server answers a failed request with.
inline constexpr std::string_view kFailedError = "org.tarvex.Dde1.Error.Failed";

// The bus name of a service. ASCII letters become lower case (names match without regard to
// case), digits stay except at the start, "-" stays, and every other byte becomes "_" and two
// lower-case hex digits: "PROGMAN" -> "org.tarvex.dde.progman", "My App" -> "...my_20app".
// A name with a dot has none: clients go to that bus name itself.
Result<std::string> busNameOf(std::string_view service);

// A service name with a dot names an existing bus service directly (the gateway).
inline bool isBusName(std::string_view service) {
    return service.find('.') != std::string_view::npos;
}

} // namespace tarv::dde::dbus
