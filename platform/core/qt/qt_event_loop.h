// The event loop port on Qt's loop: QTimer, QSocketNotifier and queued invocation, so that
// posted window messages reach their windows while Qt runs (including inside modal runs).
#pragma once

#include "platform/core/event_loop.h"

#include <QObject>

#include <map>
#include <memory>

class QTimer;
class QSocketNotifier;

namespace tarv {

class QtEventLoop final : public EventLoop {
  public:
    // Needs a QCoreApplication.
    QtEventLoop();
    ~QtEventLoop() override;

    TimerId startTimer(std::uint32_t intervalMs, TimerMode mode, std::function<void()> callback) override;
    void stopTimer(TimerId id) override;
    WatchId watchReadable(int fd, std::function<void()> onReadable) override;
    void unwatch(WatchId id) override;
    void post(std::function<void()> work) override;

  private:
    QObject m_context;
    std::map<TimerId, QTimer*> m_timers;
    std::map<WatchId, QSocketNotifier*> m_watches;
    std::uint32_t m_nextId = 1;
};

} // namespace tarv
