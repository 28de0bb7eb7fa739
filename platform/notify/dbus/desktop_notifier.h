// The notification port on the session bus: org.freedesktop.Notifications, called from a thread
// of its own, so a bus or a server that is slow to answer never holds up the event loop.
#pragma once

#include "platform/notify/notifier.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace tarv {

class DesktopNotifier final : public Notifier {
  public:
    // Notifications waiting beyond this many are dropped: a server that does not answer must not
    // make them pile up.
    static constexpr std::size_t kQueueLimit = 32;

    explicit DesktopNotifier(std::string applicationName = "Tarvex Plus");
    // Waits for the notification being sent, at most its time-out; those still waiting are dropped.
    ~DesktopNotifier() override;
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    void notify(const Notification& notification) override;

  private:
    void work();

    std::string m_applicationName;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Notification> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace tarv
