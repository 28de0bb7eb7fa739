// The event loop port on Qt's loop: QTimer, QSocketNotifier and queued invocation, so that
// posted window messages reach their windows while Qt runs (including inside modal runs).
#pragma once

#include "platform/core/event_loop.h"

#include <QObject>

#include <chrono>
#include <functional>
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
    // On a timer file descriptor set to the due moment: Qt's own timers keep whole milliseconds.
    TimerId startTimerAt(std::chrono::nanoseconds monotonicDue, std::function<void()> callback) override;
    void stopTimer(TimerId id) override;
    WatchId watchReadable(int fd, std::function<void()> onReadable) override;
    void unwatch(WatchId id) override;
    void post(std::function<void()> work) override;

  private:
    struct PreciseTimer {
        std::chrono::nanoseconds due;
        std::function<void()> callback;
    };
    void armPreciseTimer();
    void firePreciseTimers();

    QObject m_context;
    int m_timerFd = -1;
    QSocketNotifier* m_timerNotifier = nullptr;
    std::map<TimerId, PreciseTimer> m_preciseTimers;
    std::map<TimerId, QTimer*> m_timers;
    std::map<WatchId, QSocketNotifier*> m_watches;
    std::uint32_t m_nextId = 1;
};

} // namespace tarv
