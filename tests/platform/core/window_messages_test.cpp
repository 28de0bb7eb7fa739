/*
 * Checks the two ways a message reaches a window handler: posting queues it on the attached event
 * loop until that loop is pumped, while sending calls the handler directly and returns its result.
 * The attached loop is global state, so a test attaches its own loop, or none, before it posts.
 * Handles decide who receives a message, and a handle whose window has gone must lead nowhere.
 */
#include "platform/core/window_messages.h"

#include "platform/core/fake/virtual_time.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace tarv::test {

namespace {

struct RecordingWindow : WindowHandler {
    std::vector<std::tuple<Message, WParam, LParam>> seen;
    LResult handleMessage(Message message, WParam wParam, LParam lParam) override {
        seen.emplace_back(message, wParam, lParam);
        // The result depends on the message, so a sender can tell it from the plain 0 of a failed
        // send: message 41 gives 42.
        return static_cast<LResult>(message + 1);
    }
};

TEST(WindowMessages, PostedMessagesArriveInOrderWhenPumped) {
    fake::VirtualEventLoop loop;
    attachMessageLoop(&loop);
    RecordingWindow window;
    Hwnd hwnd = registerWindow(window);
    ASSERT_NE(hwnd, 0);
    EXPECT_TRUE(postMessage(hwnd, WM_USER + 100, 0, 7));
    EXPECT_TRUE(postMessage(hwnd, WM_USER + 1000, 70, -1));
    EXPECT_TRUE(window.seen.empty()) << "nothing is delivered before the loop runs";
    loop.pump();
    ASSERT_EQ(window.seen.size(), 2u);
    EXPECT_EQ(window.seen[0], std::make_tuple(WM_USER + 100, WParam{0}, LParam{7}));
    EXPECT_EQ(window.seen[1], std::make_tuple(WM_USER + 1000, WParam{70}, LParam{-1}));
    unregisterWindow(hwnd);
}

TEST(WindowMessages, SendRunsAtOnceAndReturnsTheResult) {
    fake::VirtualEventLoop loop;
    attachMessageLoop(&loop);
    RecordingWindow window;
    Hwnd hwnd = registerWindow(window);
    EXPECT_EQ(sendMessage(hwnd, 41, 1, 2), 42);
    EXPECT_EQ(window.seen.size(), 1u);
    EXPECT_EQ(sendMessage(0, 41, 1, 2), 0);
    unregisterWindow(hwnd);
}

TEST(WindowMessages, UnknownOrDestroyedWindowsFailCleanly) {
    fake::VirtualEventLoop loop;
    attachMessageLoop(&loop);
    RecordingWindow window;
    EXPECT_FALSE(postMessage(0, 1, 0, 0));
    Hwnd hwnd = registerWindow(window);
    // This post succeeds because the window still exists. It is unregistered before the pump, so
    // the handle has to be checked again at delivery.
    EXPECT_TRUE(postMessage(hwnd, 1, 0, 0));
    EXPECT_TRUE(unregisterWindow(hwnd));
    EXPECT_FALSE(unregisterWindow(hwnd));
    EXPECT_FALSE(isWindow(hwnd));
    EXPECT_FALSE(postMessage(hwnd, 2, 0, 0));
    loop.pump();
    EXPECT_TRUE(window.seen.empty()) << "a message queued before the window went is dropped";

    {
        // The window leaves scope without a call to unregisterWindow, so destroying the handler
        // must by itself keep queued message 3 from reaching it.
        RecordingWindow shortLived;
        Hwnd other = registerWindow(shortLived);
        postMessage(other, 3, 0, 0);
    }
    loop.pump(); // must not touch the destroyed handler
}

TEST(WindowMessages, PostFailsWithoutAnEventLoop) {
    RecordingWindow window;
    Hwnd hwnd = registerWindow(window);
    attachMessageLoop(nullptr);
    EXPECT_FALSE(postMessage(hwnd, 1, 0, 0));
    {
        // The loop is destroyed with a message still queued and without being detached by the
        // test. The next post must then fail, not use a dangling loop pointer.
        fake::VirtualEventLoop loop;
        attachMessageLoop(&loop);
        EXPECT_TRUE(postMessage(hwnd, 1, 0, 0));
    }
    EXPECT_FALSE(postMessage(hwnd, 2, 0, 0)) << "a destroyed loop detaches itself";
    unregisterWindow(hwnd);
}

} // namespace

} // namespace tarv::test
