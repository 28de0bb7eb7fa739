/*
 * Returns a function that asks the window list service for the active window and gives 0 when the
 * question fails. Copies of that function share one connection through the shared_ptr, and it is
 * closed when the last copy goes.
 */
#include "platform/input/portal/window_focus.h"

#include "platform/shell/gnome/window_list_bus.h"

#include <systemd/sd-bus.h>

#include <memory>

namespace tarv::portal {

namespace {

// Each look comes between two keys of a playback: a shell that is slow to answer is not waited on.
constexpr std::uint64_t kAnswerWaitUs = 500'000;

struct Connection {
    sd_bus* bus = nullptr;
    // Tells "not tried yet" from "failed": after a failed opening, later calls return 0 at once
    // instead of trying again.
    bool tried = false;
    ~Connection() {
        if (bus)
            sd_bus_flush_close_unref(bus);
    }
};

} // namespace

std::function<std::uint64_t()> windowListFocus() {
    auto connection = std::make_shared<Connection>();
    return [connection]() -> std::uint64_t {
        if (!connection->tried) {
            connection->tried = true;
            if (sd_bus_open_user(&connection->bus) < 0)
                connection->bus = nullptr;
        }
        if (!connection->bus)
            return 0;
        sd_bus_message* call = nullptr;
        sd_bus_message* reply = nullptr;
        std::uint64_t window = 0;
        if (sd_bus_message_new_method_call(connection->bus, &call, kWindowListBusName, kWindowListPath,
                                           kWindowListInterface, "ActiveWindow") >= 0 &&
            sd_bus_call(connection->bus, call, kAnswerWaitUs, nullptr, &reply) >= 0)
            sd_bus_message_read(reply, "t", &window);
        // Both may still be null here, which sd_bus_message_unref() accepts.
        sd_bus_message_unref(reply);
        sd_bus_message_unref(call);
        return window;
    };
}

} // namespace tarv::portal
