// The two ways a test waits for a condition itself, each with a generous deadline.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace tarv::test {

// For what another process changes (a server, a window manager, a started program) when the
// test has no event of its own to wait on: looks at the condition again and again. The pause
// between looks is the only one in the tests.
inline bool waitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    constexpr auto kBetweenLooks = std::chrono::milliseconds(10);
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (true) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(kBetweenLooks);
    }
}

// Runs step until done() holds or the deadline passes. step waits by itself: a turn of an event
// loop that sleeps until one of its connections has something to read or a timer is due.
inline bool waitUntil(const std::function<bool()>& done, const std::function<void()>& step,
                      std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        step();
    }
    return true;
}

} // namespace tarv::test
