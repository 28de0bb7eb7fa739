/*
 * Queues notifications and sends them over the session bus from one worker thread. notify puts a
 * copy in the queue and starts the thread the first time; work takes them out in order and passes
 * each to send, which opens the bus when it has none. m_mutex guards the queue and the stop flag,
 * and is not held during a send, so notify does not wait for the bus.
 */
#include "platform/notify/dbus/desktop_notifier.h"

#include "platform/dde/dbus/sd_bus_call.h"

#include <chrono>

namespace tarv {

namespace {

using namespace std::chrono_literals;
constexpr dde::Timeout kConnectTimeout = 2000ms;
constexpr dde::Timeout kCallTimeout = 5000ms;

Status send(dde::dbus::BusPtr& bus, const std::string& application, const Notification& shown) {
    if (!bus) {
        Result<dde::dbus::BusPtr> opened = dde::dbus::openSessionBus(kConnectTimeout, "tarvex-notify");
        if (!opened)
            return opened.error();
        bus = std::move(*opened);
    }
    Result<dde::dbus::MessagePtr> reply = dde::dbus::callMethod(
        bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "Notify", kCallTimeout, [&](sd_bus_message* call) {
            // The Notify arguments go in the order of its signature, susssasa{sv}i: replaced id 0
            // for a new notification, an empty action list, empty hints, and -1 to let the server
            // choose how long it shows. After a failed append the rest are skipped and the error
            // is returned.
            int r = sd_bus_message_append(call, "susss", application.c_str(), 0u, "tarvex",
                                          shown.summary.c_str(), shown.body.c_str());
            if (r >= 0)
                r = sd_bus_message_append_strv(call, nullptr);
            if (r >= 0)
                r = sd_bus_message_open_container(call, 'a', "{sv}");
            if (r >= 0)
                r = sd_bus_message_close_container(call);
            if (r >= 0)
                r = sd_bus_message_append(call, "i", -1);
            return r;
        });
    if (!reply)
        return reply.error();
    return {};
}

} // namespace

DesktopNotifier::DesktopNotifier(std::string applicationName)
    : m_applicationName(std::move(applicationName)) {}

DesktopNotifier::~DesktopNotifier() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    // Joining happens after the lock is gone, because the worker must take the mutex to see
    // m_stopping.
    if (m_thread.joinable())
        m_thread.join();
}

void DesktopNotifier::notify(const Notification& notification) {
    {
        std::lock_guard lock(m_mutex);
        // The one being sent has left the queue already and does not count.
        if (m_queue.size() >= kQueueLimit)
            return;
        m_queue.push_back(notification);
        // The thread, and its connection, come with the first notification: most runs need none.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { work(); });
    }
    m_wake.notify_one();
}

void DesktopNotifier::work() {
    dde::dbus::BusPtr bus;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        Notification next = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        // Without a server nothing is shown, and that is all: the run has been told on standard
        // error already. A connection that failed is opened afresh for the next one.
        if (Status sent = send(bus, m_applicationName, next); !sent && !dde::dbus::isNoServer(sent.error()))
            bus.reset();
        lock.lock();
    }
}

} // namespace tarv
