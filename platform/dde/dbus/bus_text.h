// D-Bus values as text for the gateway: reading a reply's value into text, and turning text into
// a value of a property's type.
#pragma once

#include "platform/core/result.h"

#include <systemd/sd-bus.h>

#include <string>
#include <string_view>

namespace tarv::dde::dbus {

// The next complete value of message as text: numbers in decimal, booleans "true" or "false",
// strings as they are, a variant as its content, the elements of an array one to a line, a
// dictionary entry "key=value" and the fields of a structure separated by spaces.
Result<std::string> readValueText(sd_bus_message* message);

// Appends text as a value of the single basic type signature, inside a variant.
// Booleans take "true", "false", "1" or "0" in any case; numbers must fit their type.
Status appendVariantFromText(sd_bus_message* message, std::string_view signature, std::string_view text);

} // namespace tarv::dde::dbus
