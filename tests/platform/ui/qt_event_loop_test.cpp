/*
 * Turns Qt's real event loop to check how QtEventLoop delivers posted messages, runs timers and
 * watches a descriptor. Each test first makes sure the QApplication exists, then builds its own
 * loop and registers callbacks that change locals captured by reference. spinUntil processes
 * events until those locals show the wanted state, and the expectations read them afterwards.
 */
#include "platform/core/clock.h"
#include "platform/core/qt/qt_event_loop.h"
#include "platform/core/window_messages.h"
#include "tests/platform/ui/qt_test_app.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace tarv::test {

namespace {

// Keeps just the message numbers, in the order of delivery.
struct Window : WindowHandler {
    std::vector<Message> seen;
    LResult handleMessage(Message message, WParam, LParam) override {
        seen.push_back(message);
        return 0;
    }
};

// Runs Qt's loop until done() or a generous bound.
template <typename Done> void spinUntil(Done done) {
    // done() is asked first, so a condition that already holds processes no events. A timeout
    // returns silently, so callers check the state again.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(QtEventLoop, DeliversPostedMessagesInOrderOnQtsLoop) {
    offscreenApp();
    QtEventLoop loop;
    // postMessage names no loop, so the loop is attached before anything is posted.
    attachMessageLoop(&loop);
    Window window;
    Hwnd hwnd = registerWindow(window);
    EXPECT_TRUE(postMessage(hwnd, WM_USER + 100, 0, 0));
    EXPECT_TRUE(postMessage(hwnd, WM_USER + 1000, 0, 0));
    // Posting must only queue: nothing may reach the window before Qt's loop turns.
    EXPECT_TRUE(window.seen.empty());
    spinUntil([&] { return window.seen.size() == 2; });
    EXPECT_EQ(window.seen, (std::vector<Message>{WM_USER + 100, WM_USER + 1000}));
    unregisterWindow(hwnd);
}

TEST(QtEventLoop, TimersAndWatches) {
    offscreenApp();
    QtEventLoop loop;
    int repeating = 0;
    int single = 0;
    // The callback reads this id by reference. That works because it first runs when events are
    // processed, after the assignment.
    EventLoop::TimerId every = loop.startTimer(1, TimerMode::Repeating, [&] {
        if (++repeating == 3)
            loop.stopTimer(every);
    });
    loop.startTimer(1, TimerMode::SingleShot, [&] { ++single; });
    // Uses >= so that a surplus firing ends the wait and fails the exact counts below.
    spinUntil([&] { return repeating >= 3 && single >= 1; });
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(repeating, 3) << "a timer stopped from its own callback fires no more";
    EXPECT_EQ(single, 1);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int reads = 0;
    EventLoop::WatchId watch = loop.watchReadable(fds[0], [&] {
        char byte;
        // Taking the byte empties the pipe, so the descriptor is no longer readable and the count
        // stays at 1.
        if (read(fds[0], &byte, 1) == 1)
            ++reads;
    });
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    spinUntil([&] { return reads == 1; });
    EXPECT_EQ(reads, 1);
    // The watch goes before the descriptor is closed, since a closed number can be reused.
    loop.unwatch(watch);
    close(fds[0]);
    close(fds[1]);
}

// Real time on Qt's loop: each fires at or after its moment, in the order of the moments, also
// when a callback starts or stops another.
TEST(QtEventLoop, TimersAtAMomentNeverFireEarly) {
    using namespace std::chrono;
    offscreenApp();
    QtEventLoop loop;
    SystemClock clock;
    const nanoseconds start = clock.monotonicTime();
    std::vector<std::pair<char, bool>> fired;
    // A std::function, because the callback has to start another timer through the same name. The
    // callback copies name and due, which are gone once at() returns.
    std::function<EventLoop::TimerId(char, nanoseconds)> at = [&](char name, nanoseconds due) {
        return loop.startTimerAt(due, [&, name, due] {
            fired.emplace_back(name, clock.monotonicTime() >= due);
            if (name == 'a')
                at('d', clock.monotonicTime() + microseconds(300));
        });
    };
    // Started out of order on purpose: 4200, 700, 1900, 3000 and 1200 microseconds must fire as a,
    // s, b, c, with x stopped.
    at('c', start + microseconds(4200));
    at('a', start + microseconds(700));
    at('b', start + microseconds(1900));
    EventLoop::TimerId stopped = at('x', start + microseconds(3000));
    at('s', start + microseconds(1200));
    loop.stopTimer(stopped);
    spinUntil([&] { return fired.size() >= 5; });
    // The one started from a callback may come anywhere after that callback.
    auto started = std::find(fired.begin(), fired.end(), std::pair<char, bool>{'d', true});
    // The search wants a true flag, so a 'd' that fired early is not found.
    EXPECT_NE(started, fired.end());
    if (started != fired.end())
        fired.erase(started);
    const std::vector<std::pair<char, bool>> expected = {{'a', true}, {'s', true}, {'b', true}, {'c', true}};
    EXPECT_EQ(fired, expected);
}

} // namespace tarv::test
