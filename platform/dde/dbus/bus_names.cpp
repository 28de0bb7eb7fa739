#include "platform/dde/dbus/bus_names.h"

namespace tarv::dde::dbus {

namespace {
// The longest bus name the bus takes.
constexpr std::size_t kMaxBusName = 255;
} // namespace

Result<std::string> busNameOf(std::string_view service) {
    if (service.empty())
        return Error::withMessage("a service needs a name");
    // Clients take such a name for a bus name of its own (the gateway): a server under it
    // would start and never be reached.
    if (isBusName(service))
        return Error::withMessage("the service name \"" + std::string(service) +
                                  "\" has a dot, which makes it a bus name of its own");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name(kBusNamePrefix);
    for (std::size_t i = 0; i < service.size(); ++i) {
        const auto c = static_cast<unsigned char>(service[i]);
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (letter)
            name += static_cast<char>(c | 0x20);
        else if ((digit && i > 0) || c == '-')
            name += static_cast<char>(c);
        else {
            name += '_';
            name += kHex[c >> 4];
            name += kHex[c & 0xF];
        }
    }
    if (name.size() > kMaxBusName)
        return Error::withMessage("the service name \"" + std::string(service) +
                                  "\" is too long for the session bus");
    return name;
}

} // namespace tarv::dde::dbus
