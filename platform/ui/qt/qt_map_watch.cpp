/*
 * Repeats the X11 map request for a shown window from a timer that is a child of that window. Each
 * tick first looks for a reason to stop, then asks the X server for the window's state, and sends
 * the request only if it is still unmapped.
 */
#include "platform/ui/qt/qt_map_watch.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace tarv::ui {

namespace {

constexpr int kCheckIntervalMs = 1000;
constexpr int kChecks = 30;
constexpr const char* kWatchName = "tarvex-map-watch";

xcb_connection_t* x11Connection() {
    // Null before the application exists and on platforms other than X11, which turns the whole
    // watch off.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Waits for the server's reply, which xcb leaves to the caller to free. A failed request gives no
// reply and counts as not unmapped, so the watch ends.
bool isUnmapped(xcb_connection_t* connection, xcb_window_t window) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr),
        &std::free);
    return attributes && attributes->map_state == XCB_MAP_STATE_UNMAPPED;
}

} // namespace

void watchUntilMapped(QWidget* window) {
    if (!window || !x11Connection())
        return;
    // One watch per window: showing it again starts the count afresh.
    auto* timer = window->findChild<QTimer*>(kWatchName, Qt::FindDirectChildrenOnly);
    if (!timer) {
        timer = new QTimer(window);
        timer->setObjectName(kWatchName);
        timer->setInterval(kCheckIntervalMs);
    }
    // Drops the handler of an earlier call, which would otherwise go on ticking with its own
    // count.
    timer->disconnect();
    auto checks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, window, [window, timer, checks] {
        xcb_connection_t* connection = x11Connection();
        // The count is raised before it is compared, so ticks 1 to 30 may ask and tick 31 stops. A
        // minimised window is left alone, as it may be unmapped on purpose.
        if (!connection || ++*checks > kChecks || !window->isVisible() || window->isMinimized()) {
            timer->stop();
            return;
        }
        const auto id = static_cast<xcb_window_t>(window->winId());
        if (!isUnmapped(connection, id)) {
            timer->stop();
            return;
        }
        // Mapping a window that has meanwhile been mapped does nothing, so asking again is safe.
        xcb_map_window(connection, id);
        // xcb buffers requests, so without the flush this one could wait unsent. The timer runs
        // on, and the next tick sees whether it worked.
        xcb_flush(connection);
    });
    timer->start();
}

} // namespace tarv::ui
