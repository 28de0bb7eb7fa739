/*
 * Turns the text-based requests of a Conversation into method calls on an ordinary bus service.
 * connectGateway() checks both names and pings the owner before it hands out a conversation. From
 * then on request() and poke() go through the standard Properties interface, while execute() calls
 * the named method directly. All of them split the item first and send through one private call(),
 * which puts time-outs into words. The bus connection is borrowed throughout.
 */
#include "platform/dde/dbus/gateway.h"

#include "platform/dde/dbus/bus_text.h"
#include "platform/dde/dbus/sd_bus_call.h"

#include <cerrno>

namespace tarv::dde::dbus {

namespace {

constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

struct Member {
    std::string interface;
    std::string name;
};

// "interface.member": the member is the part after the last dot.
Result<Member> splitItem(std::string_view item, std::string_view kind) {
    // "org.example.Player.Volume" splits at its last dot, position 18, into the interface
    // "org.example.Player" and the member "Volume". An item without a dot fails, and so does
    // "Player.Volume", since an interface name needs at least two parts. A trailing dot leaves an
    // empty member, which is not valid either.
    const auto dot = item.rfind('.');
    Member member;
    if (dot != std::string_view::npos) {
        member.interface = std::string(item.substr(0, dot));
        member.name = std::string(item.substr(dot + 1));
    }
    if (dot == std::string_view::npos || !sd_bus_interface_name_is_valid(member.interface.c_str()) ||
        !sd_bus_member_name_is_valid(member.name.c_str()))
        return Error::withMessage("item " + quoted(item) + " is not interface." + std::string(kind));
    return member;
}

class GatewayConversation final : public Conversation {
  public:
    GatewayConversation(sd_bus* bus, std::string name, std::string path)
        : m_bus(bus), m_name(std::move(name)), m_path(std::move(path)) {}

    Result<std::string> request(std::string_view item, Timeout timeout) override {
        auto reply = get(item, timeout);
        if (!reply)
            return reply.error();
        return readValueText(reply->get());
    }

    // Makes two calls, Get and then Set, each with the full time-out: with 3000 ms the whole can
    // take about 6 seconds. The property must be readable, even though it is only to be written.
    Status poke(std::string_view item, std::string_view data, Timeout timeout) override {
        // The property's current value tells which type the text must become.
        auto current = get(item, timeout);
        if (!current)
            return current.error();
        char type = 0;
        const char* signature = nullptr;
        // The reply to Get holds a variant, for which sd-bus reports the signature of the
        // contents: "d" for a property that is a double. A result of 0 means that the reply has no
        // value to look at.
        if (int r = sd_bus_message_peek_type(current->get(), &type, &signature); r <= 0 || !signature)
            return Error::withMessage("the type of " + quoted(item) + " cannot be read");
        // Not checked again, because get() has already split the same item successfully.
        auto member = splitItem(item, "property");
        const std::string contents(signature);
        Status conversion;
        auto reply = call(kProperties, "Set", timeout, [&](sd_bus_message* m) {
            int r = sd_bus_message_append(m, "ss", member->interface.c_str(), member->name.c_str());
            if (r < 0)
                return r;
            conversion = appendVariantFromText(m, contents, data);
            // The errno only stops callMethod() before it sends anything; the real reason is kept
            // in conversion.
            return conversion ? 0 : -EINVAL;
        });
        // Looked at before reply, whose error would be just the general text for EINVAL. If the
        // two names could not be appended, conversion is still a success and the error comes from
        // reply.
        if (!conversion)
            return conversion;
        if (!reply)
            return reply.error();
        return {};
    }

    Status execute(std::string_view item, std::string_view command, Timeout timeout) override {
        auto member = splitItem(item, "method");
        if (!member)
            return member.error();
        // A string_view need not end in a NUL, which sd-bus needs to find the end of a string.
        const std::string argument(command);
        auto reply = call(member->interface.c_str(), member->name.c_str(), timeout,
                          [&](sd_bus_message* m) { return sd_bus_message_append(m, "s", argument.c_str()); });
        // Any reply that is not an error counts as success; values that the method returns are
        // ignored.
        if (!reply)
            return reply.error();
        return {};
    }

  private:
    Result<MessagePtr> get(std::string_view item, Timeout timeout) {
        auto member = splitItem(item, "property");
        if (!member)
            return member.error();
        auto reply = call(kProperties, "Get", timeout, [&](sd_bus_message* m) {
            return sd_bus_message_append(m, "ss", member->interface.c_str(), member->name.c_str());
        });
        return reply;
    }

    Result<MessagePtr> call(const char* interface, const char* member, Timeout timeout,
                            const std::function<int(sd_bus_message*)>& append) {
        auto reply = callMethod(m_bus, m_name, m_path, interface, member, timeout, append);
        // Only the wording changes. The errno is kept, so isTimeout() still holds for the new
        // error.
        if (!reply && isTimeout(reply.error()))
            return Error::withMessage(quoted(m_name) + " did not answer within " +
                                          std::to_string(timeout.count()) + " ms",
                                      reply.error().code);
        return reply;
    }

    // Not owned: the connection must stay open for as long as the conversation is used.
    sd_bus* m_bus;
    std::string m_name;
    std::string m_path;
};

} // namespace

Result<std::unique_ptr<Conversation>> connectGateway(sd_bus* bus, std::string_view service,
                                                     std::string_view topic, Timeout timeout) {
    const std::string name(service);
    const std::string path(topic);
    // Checked here because sd-bus would report a malformed name or path only as EINVAL, without
    // telling which of them was wrong.
    if (!sd_bus_service_name_is_valid(name.c_str()))
        return Error::withMessage(quoted(service) + " is not a bus name");
    if (!sd_bus_object_path_is_valid(path.c_str()))
        return Error::withMessage("topic " + quoted(topic) + " is not an object path");
    // Ping takes no arguments, hence the null append. Its answer shows that the owner is
    // responsive, not that the object has the interfaces later items will name.
    auto reply = callMethod(bus, name, path, "org.freedesktop.DBus.Peer", "Ping", timeout, nullptr);
    if (!reply) {
        if (isNoServer(reply.error()))
            return Error::withMessage("no program owns the bus name " + quoted(service), reply.error().code);
        if (isTimeout(reply.error()))
            return Error::withMessage(quoted(service) + " did not answer within " +
                                          std::to_string(timeout.count()) + " ms",
                                      reply.error().code);
        return reply.error();
    }
    return std::unique_ptr<Conversation>(new GatewayConversation(bus, name, path));
}

} // namespace tarv::dde::dbus
