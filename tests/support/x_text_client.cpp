/*
 * Opens a separate Xlib connection with one small window and turns the key presses it receives
 * into text, a count and keysyms. The constructor maps and focuses the window; process then reads
 * events, called by the test or by the event loop when one is given.
 */
#include "tests/support/x_text_client.h"

#include "platform/core/event_loop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tarv::test {

TextClient::TextClient(const std::string& display, EventLoop* loop) : m_loop(loop) {
    m_display = XOpenDisplay(display.c_str());
    if (!m_display)
        return;
    Window root = DefaultRootWindow(m_display);
    m_window = XCreateSimpleWindow(m_display, root, 10, 10, 200, 100, 0, 0, 0);
    XSelectInput(m_display, m_window,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                     StructureNotifyMask);
    XMapWindow(m_display, m_window);
    // The round trip has the map request handled before the focus is asked for; X refuses focus to
    // a window that is not viewable.
    XSync(m_display, False);
    focus();
    if (m_loop)
        m_watch = m_loop->watchReadable(ConnectionNumber(m_display), [this] { process(); });
}

TextClient::~TextClient() {
    // The watch goes first, while its descriptor is still open.
    if (m_watch)
        m_loop->unwatch(m_watch);
    if (m_display)
        XCloseDisplay(m_display);
}

void TextClient::focus() {
    XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
    XSync(m_display, False);
}

void TextClient::process() {
    // Empties the whole queue: events Xlib has already read would not make the descriptor readable
    // again.
    while (XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
        // Without the refresh, lookups after a layout change would use Xlib's cached old mapping.
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
        } else if (event.type == KeyPress) {
            ++m_presses;
            char buffer[16];
            KeySym keysym;
            int length = XLookupString(&event.xkey, buffer, sizeof buffer, &keysym, nullptr);
            // The buffer is not terminated, so the length counts. Shift gives length 0: a press,
            // but no text.
            m_text.append(buffer, static_cast<std::size_t>(length));
            if (!IsModifierKey(keysym))
                m_keysyms.push_back(keysym);
        }
    }
}

void quietPeriodAfterSync(std::initializer_list<Display*> connections, const std::function<void()>& step,
                          std::chrono::milliseconds quiet) {
    for (Display* connection : connections) {
        if (connection)
            XSync(connection, False);
    }
    auto end = std::chrono::steady_clock::now() + quiet;
    while (std::chrono::steady_clock::now() < end)
        step();
}

} // namespace tarv::test
