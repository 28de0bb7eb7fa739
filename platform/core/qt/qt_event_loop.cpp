#include "platform/core/qt/qt_event_loop.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

namespace tarv {

QtEventLoop::QtEventLoop() = default;

QtEventLoop::~QtEventLoop() {
    for (auto& [id, timer] : m_timers)
        delete timer;
    for (auto& [id, notifier] : m_watches)
        delete notifier;
}

EventLoop::TimerId QtEventLoop::startTimer(std::uint32_t intervalMs, TimerMode mode,
                                           std::function<void()> callback) {
    TimerId id = m_nextId++;
    auto* timer = new QTimer(&m_context);
    timer->setInterval(static_cast<int>(intervalMs));
    timer->setSingleShot(mode == TimerMode::SingleShot);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, &m_context, [this, id, mode, callback = std::move(callback)] {
        // A single-shot timer is gone before its callback runs, as the port promises.
        if (mode == TimerMode::SingleShot)
            stopTimer(id);
        callback();
    });
    m_timers[id] = timer;
    timer->start();
    return id;
}

void QtEventLoop::stopTimer(TimerId id) {
    auto found = m_timers.find(id);
    if (found == m_timers.end())
        return;
    found->second->stop();
    // The timer may be the one whose timeout is running now.
    found->second->deleteLater();
    m_timers.erase(found);
}

EventLoop::WatchId QtEventLoop::watchReadable(int fd, std::function<void()> onReadable) {
    WatchId id = m_nextId++;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &m_context);
    QObject::connect(notifier, &QSocketNotifier::activated, &m_context,
                     [callback = std::move(onReadable)] { callback(); });
    m_watches[id] = notifier;
    return id;
}

void QtEventLoop::unwatch(WatchId id) {
    auto found = m_watches.find(id);
    if (found == m_watches.end())
        return;
    found->second->setEnabled(false);
    found->second->deleteLater();
    m_watches.erase(found);
}

void QtEventLoop::post(std::function<void()> work) {
    QMetaObject::invokeMethod(
        &m_context, [work = std::move(work)] { work(); }, Qt::QueuedConnection);
}

} // namespace tarv
