// A small focused client window that collects the text typed into it, and the wait that shows
// nothing more arrives from the X server.
#pragma once

#include "tests/support/wait_for.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

struct _XDisplay;

namespace tarv {
class EventLoop;
}

namespace tarv::test {

// A mapped window holding the input focus; text() is what its key presses typed. Given a loop,
// the loop wakes when the client's connection has something to read.
class TextClient {
  public:
    explicit TextClient(const std::string& display, EventLoop* loop = nullptr);
    ~TextClient();
    TextClient(const TextClient&) = delete;
    TextClient& operator=(const TextClient&) = delete;

    bool ok() const { return m_display != nullptr; }
    _XDisplay* connection() const { return m_display; }
    void focus();
    // Reads the client's events that have arrived.
    void process();
    const std::string& text() const { return m_text; }
    int keyPresses() const { return m_presses; }
    // The keysym of every key press but the modifiers', as the client read it with its state.
    const std::vector<unsigned long>& keysyms() const { return m_keysyms; }
    void clear() {
        m_text.clear();
        m_presses = 0;
        m_keysyms.clear();
    }

  private:
    _XDisplay* m_display = nullptr;
    unsigned long m_window = 0;
    EventLoop* m_loop = nullptr;
    std::uint32_t m_watch = 0;
    std::string m_text;
    int m_presses = 0;
    std::vector<unsigned long> m_keysyms;
};

// For a test that must show that nothing more arrives. A round trip on each connection, in the
// order given (the one that sent input first, the one that receives it last), makes the server
// handle everything sent before and hand on the events it caused; step then runs for the quiet
// period, long enough for what the server passes on through a third connection (the RECORD
// stream, another client's injections). What arrives after it is a fault of the code under test.
void quietPeriodAfterSync(std::initializer_list<_XDisplay*> connections, const std::function<void()>& step,
                          std::chrono::milliseconds quiet = std::chrono::milliseconds(100));

} // namespace tarv::test
