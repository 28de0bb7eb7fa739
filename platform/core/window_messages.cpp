/*
 * Keeps one process-wide table from 16-bit handles to handler objects and delivers messages
 * through it. A sent message calls the handler directly, while a posted one goes through the
 * attached loop and looks the handle up again when it runs. Each registration gets a new serial,
 * which lets that second look reject a handle that has changed hands.
 */
#include "platform/core/window_messages.h"

#include "platform/core/event_loop.h"

#include <array>
#include <cstdint>

namespace tarv {

namespace {

struct WindowEntry {
    WindowHandler* handler = nullptr;
    std::uint64_t serial = 0; // tells a reused handle from the window a message was posted to
};

// One entry for each 16-bit value, so a Hwnd can index the table without a range check. Entry 0
// stays empty because 0 means no window.
constexpr std::size_t kTableSize = 0x10000;

struct WindowTable {
    std::array<WindowEntry, kTableSize> entries{};
    EventLoop* loop = nullptr;
    Hwnd lastGiven = 0;
    std::uint64_t nextSerial = 1;
};

WindowTable& table() {
    static WindowTable instance;
    return instance;
}

} // namespace

WindowHandler::~WindowHandler() {
    auto& entries = table().entries;
    // Looks at the whole table because one handler may be registered under several handles.
    for (std::size_t i = 1; i < kTableSize; ++i) {
        if (entries[i].handler == this)
            entries[i] = WindowEntry{};
    }
}

Hwnd registerWindow(WindowHandler& handler) {
    auto& t = table();
    // Hand out handles round-robin so a freed handle is not reused soon.
    for (std::size_t step = 1; step < kTableSize; ++step) {
        // Wraps past the end: after 0xFFFF the first step gives 0, which is skipped, and the
        // second gives 1.
        auto candidate = static_cast<Hwnd>((t.lastGiven + step) % kTableSize);
        if (candidate == 0 || t.entries[candidate].handler)
            continue;
        t.entries[candidate] = WindowEntry{&handler, t.nextSerial++};
        t.lastGiven = candidate;
        return candidate;
    }
    return 0;
}

bool unregisterWindow(Hwnd hwnd) {
    if (!isWindow(hwnd))
        return false;
    table().entries[hwnd] = WindowEntry{};
    return true;
}

bool isWindow(Hwnd hwnd) {
    return hwnd != 0 && table().entries[hwnd].handler != nullptr;
}

WindowHandler* windowHandler(Hwnd hwnd) {
    return hwnd ? table().entries[hwnd].handler : nullptr;
}

void attachMessageLoop(EventLoop* loop) {
    table().loop = loop;
}

void detachMessageLoop(EventLoop& loop) {
    // A loop that goes away after another was attached must not detach its successor.
    if (table().loop == &loop)
        table().loop = nullptr;
}

bool postMessage(Hwnd hwnd, Message message, WParam wParam, LParam lParam) {
    EventLoop* loop = table().loop;
    if (!loop || !isWindow(hwnd))
        return false;
    // If handle 7 is posted to with serial 12 and then reused with serial 40, the queued message
    // finds 40 and is dropped.
    std::uint64_t serial = table().entries[hwnd].serial;
    loop->post([hwnd, serial, message, wParam, lParam] {
        const WindowEntry& entry = table().entries[hwnd];
        if (entry.handler && entry.serial == serial)
            entry.handler->handleMessage(message, wParam, lParam);
    });
    return true;
}

LResult sendMessage(Hwnd hwnd, Message message, WParam wParam, LParam lParam) {
    // Needs no loop, and can overtake messages already posted to the same window.
    WindowHandler* handler = windowHandler(hwnd);
    return handler ? handler->handleMessage(message, wParam, lParam) : 0;
}

} // namespace tarv
