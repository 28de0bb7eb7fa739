// One object served on a session bus connection from the program's own event loop: the loop
// watches the connection and its time-outs; no threads. The servers of this backend and of the
// scheduler's control interface share it.
#pragma once

#include "platform/core/event_loop.h"
#include "platform/core/result.h"
#include "platform/dde/dbus/sd_bus_call.h"

#include <memory>
#include <string>
#include <string_view>

namespace tarv::dde::dbus {

class ServedObject {
  public:
    explicit ServedObject(EventLoop& loop) : m_loop(loop) {}
    ~ServedObject() { stop(); }

    ServedObject(const ServedObject&) = delete;
    ServedObject& operator=(const ServedObject&) = delete;

    // Puts the object at path, then owns busName, then serves from the loop. userdata goes to
    // the vtable's handlers; owner is what holds it, kept alive through each pass over the bus
    // because a handler may destroy the server it runs in. A name another program owns fails
    // with the code EEXIST.
    Status serve(BusPtr bus, std::string_view path, std::string_view interface, const sd_bus_vtable* vtable,
                 void* userdata, const std::string& busName, std::weak_ptr<void> owner);
    void stop();
    // False once the bus has closed the connection; the name is then gone.
    bool isConnected() const { return m_connected; }

  private:
    void watchBus();
    void process();
    void armTimer();

    EventLoop& m_loop;
    BusPtr m_bus;
    // After the bus, so that it goes first.
    SlotPtr m_slot;
    std::weak_ptr<void> m_owner;
    EventLoop::WatchId m_watch = 0;
    EventLoop::TimerId m_timer = 0;
    bool m_processing = false;
    bool m_connected = false;
};

} // namespace tarv::dde::dbus
