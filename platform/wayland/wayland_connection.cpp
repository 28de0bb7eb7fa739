#include "platform/wayland/wayland_connection.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace tarv::wl {

std::string displayNameOf(const char* displayName) {
    if (displayName && *displayName)
        return displayName;
    const char* fromEnvironment = std::getenv("WAYLAND_DISPLAY");
    return fromEnvironment && *fromEnvironment ? fromEnvironment : "wayland-0";
}

Result<std::unique_ptr<Connection>> Connection::open(const char* displayName) {
    wl_display* display = wl_display_connect(displayName);
    if (!display)
        return Error::fromErrno(errno,
                                "the Wayland display " + displayNameOf(displayName) + " cannot be reached");
    std::unique_ptr<Connection> connection(new Connection(display));
    connection->m_registry = wl_display_get_registry(display);
    static const wl_registry_listener listener = {&Connection::onGlobal, &Connection::onGlobalRemove};
    wl_registry_add_listener(connection->m_registry, &listener, connection.get());
    if (!connection->roundtrip())
        return Error::withMessage("the Wayland display " + displayNameOf(displayName) +
                                  " did not list what it offers");
    return connection;
}

Connection::Connection(wl_display* display) : m_display(display) {}

Connection::~Connection() {
    if (m_registry)
        wl_registry_destroy(m_registry);
    wl_display_disconnect(m_display);
}

int Connection::fd() const {
    return wl_display_get_fd(m_display);
}

void Connection::onGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface,
                          std::uint32_t version) {
    static_cast<Connection*>(data)->m_globals.push_back(Global{name, interface, version});
}

void Connection::onGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto& globals = static_cast<Connection*>(data)->m_globals;
    std::erase_if(globals, [name](const Global& global) { return global.name == name; });
}

const Global* Connection::find(std::string_view interface) const {
    auto it = std::find_if(m_globals.begin(), m_globals.end(),
                           [interface](const Global& global) { return global.interface == interface; });
    return it == m_globals.end() ? nullptr : &*it;
}

void* Connection::bind(std::string_view interface, const wl_interface* type, std::uint32_t wantedVersion) {
    const Global* global = find(interface);
    if (!global)
        return nullptr;
    return wl_registry_bind(m_registry, global->name, type, std::min(global->version, wantedVersion));
}

bool Connection::flush(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (wl_display_flush(m_display) >= 0)
            return true;
        if (errno != EAGAIN)
            return false;
        // The compositor has not read what we sent: wait for room rather than grow the queue.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd out{fd(), POLLOUT, 0};
        if (poll(&out, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
            return false;
        if (out.revents & (POLLERR | POLLHUP))
            return false;
    }
}

bool Connection::roundtrip() {
    return wl_display_roundtrip(m_display) >= 0;
}

bool Connection::dispatchPending() {
    while (wl_display_prepare_read(m_display) != 0) {
        if (wl_display_dispatch_pending(m_display) < 0)
            return false;
    }
    pollfd in{fd(), POLLIN, 0};
    if (poll(&in, 1, 0) > 0 && (in.revents & POLLIN)) {
        if (wl_display_read_events(m_display) < 0)
            return false;
    } else {
        wl_display_cancel_read(m_display);
    }
    return wl_display_dispatch_pending(m_display) >= 0;
}

std::string Connection::failure() const {
    int error = wl_display_get_error(m_display);
    if (error == 0)
        return {};
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        std::uint32_t code = wl_display_get_protocol_error(m_display, &interface, &id);
        return "the compositor ended the connection (protocol error " + std::to_string(code) + " on " +
               (interface ? interface->name : "an object") + ")";
    }
    return std::string("the connection to the compositor broke: ") + std::strerror(error);
}

} // namespace tarv::wl
