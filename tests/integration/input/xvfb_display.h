// A throwaway Xvfb display for one test program, and a small focused client window that
// collects the text typed into it.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

struct _XDisplay;

namespace tarv::testing {

class XvfbDisplay {
  public:
    // Starts Xvfb on a free display number and points DISPLAY at it.
    XvfbDisplay();
    ~XvfbDisplay();
    bool ok() const { return m_pid > 0 && !m_name.empty(); }
    const std::string& name() const { return m_name; }
    // Runs setxkbmap on the display; true when it succeeded.
    bool setLayout(const std::string& layout) const;
    // Ends the server; the destructor does it too.
    void stop();

  private:
    pid_t m_pid = -1;
    std::string m_name;
};

// A mapped window holding the input focus; text() is what its key presses typed.
class TextClient {
  public:
    explicit TextClient(const std::string& display);
    ~TextClient();
    bool ok() const { return m_display != nullptr; }
    void focus();
    // Reads the client's events that have arrived.
    void process();
    const std::string& text() const { return m_text; }
    int keyPresses() const { return m_presses; }
    void clear() {
        m_text.clear();
        m_presses = 0;
    }

  private:
    _XDisplay* m_display = nullptr;
    unsigned long m_window = 0;
    std::string m_text;
    int m_presses = 0;
};

// Calls step until done() or the deadline passes; the waits are for a real server.
bool pollUntil(const std::function<bool()>& done, const std::function<void()>& step, int timeoutMs = 5000);

} // namespace tarv::testing
