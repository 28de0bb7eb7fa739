#include "platform/dde/dbus/served_object.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>

namespace tarv::dde::dbus {

Status ServedObject::serve(BusPtr bus, std::string_view path, std::string_view interface,
                           const sd_bus_vtable* vtable, void* userdata, const std::string& busName,
                           std::weak_ptr<void> owner) {
    m_bus = std::move(bus);
    m_owner = std::move(owner);
    sd_bus_slot* slot = nullptr;
    // The object is in place before the name is owned, so no early caller finds it missing.
    if (int r = sd_bus_add_object_vtable(m_bus.get(), &slot, std::string(path).c_str(),
                                         std::string(interface).c_str(), vtable, userdata);
        r < 0)
        return busError(r, "cannot serve " + std::string(path));
    m_slot.reset(slot);
    if (int r = sd_bus_request_name(m_bus.get(), busName.c_str(), 0); r < 0) {
        if (r == -EEXIST)
            return Error::withMessage("another program owns " + busName + " already", EEXIST);
        return busError(r, "cannot own the bus name " + busName);
    }
    m_connected = true;
    watchBus();
    // Calls read in while the name was being requested wait in sd-bus, not on the socket.
    m_loop.post([this, weak = m_owner] {
        if (auto keep = weak.lock())
            process();
    });
    return {};
}

void ServedObject::watchBus() {
    m_watch = m_loop.watchReadable(sd_bus_get_fd(m_bus.get()), [this, weak = m_owner] {
        if (auto keep = weak.lock())
            process();
    });
}

void ServedObject::process() {
    if (!m_connected)
        return;
    if (m_processing) {
        // A handler runs a nested loop (a modal box, say): the bus waits until it returns,
        // and its descriptor is not watched meanwhile so that the nested loop does not spin.
        if (m_watch)
            m_loop.unwatch(m_watch);
        m_watch = 0;
        return;
    }
    // A handler may destroy the server; what it serves lives until this pass is over.
    auto keep = m_owner.lock();
    m_processing = true;
    int r = 0;
    while ((r = sd_bus_process(m_bus.get(), nullptr)) > 0) {
    }
    if (r >= 0)
        r = sd_bus_flush(m_bus.get());
    m_processing = false;
    if (r < 0) {
        stop();
        return;
    }
    if (!m_watch && m_connected)
        watchBus();
    armTimer();
}

void ServedObject::armTimer() {
    if (m_timer)
        m_loop.stopTimer(m_timer);
    m_timer = 0;
    std::uint64_t due = 0;
    if (sd_bus_get_timeout(m_bus.get(), &due) < 0 || due == UINT64_MAX)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t nowUsec = static_cast<std::uint64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    const std::uint64_t waitMs = due > nowUsec ? (due - nowUsec + 999) / 1000 : 0;
    m_timer = m_loop.startTimer(static_cast<std::uint32_t>(std::min<std::uint64_t>(waitMs, UINT32_MAX)),
                                TimerMode::SingleShot, [this, weak = m_owner] {
                                    if (auto keep = weak.lock()) {
                                        m_timer = 0;
                                        process();
                                    }
                                });
}

void ServedObject::stop() {
    if (m_watch)
        m_loop.unwatch(m_watch);
    if (m_timer)
        m_loop.stopTimer(m_timer);
    m_watch = 0;
    m_timer = 0;
    m_connected = false;
}

} // namespace tarv::dde::dbus
