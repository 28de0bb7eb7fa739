// One client connection to the compositor: the globals it offers, and writes that wait for room
// on a full socket instead of losing the connection.
#pragma once

#include "platform/core/result.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_interface;

namespace tarv::wl {

struct Global {
    std::uint32_t name = 0;
    std::string interface;
    std::uint32_t version = 0;
};

class Connection {
  public:
    // displayName nullptr: $WAYLAND_DISPLAY. The globals are read before it returns.
    static Result<std::unique_ptr<Connection>> open(const char* displayName = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    wl_display* display() const { return m_display; }
    int fd() const;
    const std::vector<Global>& globals() const { return m_globals; }
    const Global* find(std::string_view interface) const;
    // Binds the global at the lower of the offered and the wanted version; nullptr when the
    // compositor does not offer it.
    void* bind(std::string_view interface, const wl_interface* type, std::uint32_t wantedVersion);

    // Sends everything queued. A full socket is waited on (poll) up to the timeout; false when
    // the connection broke or the compositor took nothing for that long.
    bool flush(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Sends, then waits until the compositor has handled every request before (its events
    // dispatched on the way); false when the connection broke.
    bool roundtrip();
    // Reads and dispatches what has arrived, without waiting; false when the connection broke.
    bool dispatchPending();
    // Why the connection broke, in words for the user; empty while it works.
    std::string failure() const;

  private:
    explicit Connection(wl_display* display);
    static void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t version);
    static void onGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);

    wl_display* m_display;
    wl_registry* m_registry = nullptr;
    std::vector<Global> m_globals;
};

// The display a connection with that name would open, for messages: "wayland-1".
std::string displayNameOf(const char* displayName);

} // namespace tarv::wl
