/*
 * Asks the X server for window manager properties through xcb-ewmh, waiting for the reply to each
 * query. The constructor interns the atoms and records in atomsReady whether that worked; the
 * property queries check it first and give an empty answer without it. The two helpers turn a
 * failed reply into an empty list or no window, so callers cannot tell a missing property from an
 * error.
 */
#include "platform/core/x11/ewmh.h"

#include <algorithm>
#include <cstdlib>
#include <xcb/xcb_ewmh.h>

namespace tarv::x11 {

struct Ewmh::State {
    xcb_ewmh_connection_t connection{};
    int screen = 0;
    bool atomsReady = false;
};

namespace {

// The reply functions hand errors back through a pointer; without one they would go to the
// event queue, where an Xlib display's default handler ends the program.
struct ReplyError {
    // Allocated by xcb with malloc, so it is released with free, which accepts the null left when
    // there was no error.
    xcb_generic_error_t* value = nullptr;
    ~ReplyError() { std::free(value); }
};

std::vector<std::uint32_t> windows(xcb_ewmh_connection_t* ewmh, xcb_get_property_cookie_t cookie) {
    xcb_ewmh_get_windows_reply_t reply{};
    ReplyError error;
    if (!xcb_ewmh_get_windows_reply(ewmh, cookie, &reply, &error.value))
        return {};
    // The reply's array lives in memory that the wipe frees, so the list is copied first.
    std::vector<std::uint32_t> list(reply.windows, reply.windows + reply.windows_len);
    xcb_ewmh_get_windows_reply_wipe(&reply);
    return list;
}

std::uint32_t window(xcb_ewmh_connection_t* ewmh, xcb_get_property_cookie_t cookie) {
    xcb_window_t window = XCB_WINDOW_NONE;
    ReplyError error;
    if (!xcb_ewmh_get_window_reply(ewmh, cookie, &window, &error.value))
        return XCB_WINDOW_NONE;
    return window;
}

} // namespace

Ewmh::Ewmh(xcb_connection_t* connection, int screen) : m_state(std::make_unique<State>()) {
    m_state->screen = screen;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection, &m_state->connection);
    ReplyError error;
    // The requests go out together and their replies are collected here. Null cookies mean there
    // is nothing to collect and leave atomsReady false.
    m_state->atomsReady = cookies && xcb_ewmh_init_atoms_replies(&m_state->connection, cookies, &error.value);
    // A screen number past the last one falls back to the first: 2 on a display with one screen
    // becomes 0.
    if (m_state->screen >= m_state->connection.nb_screens)
        m_state->screen = 0;
}

Ewmh::~Ewmh() {
    xcb_ewmh_connection_wipe(&m_state->connection);
}

std::uint32_t Ewmh::root() const {
    if (m_state->connection.nb_screens == 0)
        return XCB_WINDOW_NONE;
    return m_state->connection.screens[m_state->screen]->root;
}

std::uint32_t Ewmh::clientListAtom() const {
    return m_state->atomsReady ? m_state->connection._NET_CLIENT_LIST : std::uint32_t{XCB_ATOM_NONE};
}

// Follows the check property from the root to the window it names, which must carry the same
// property naming itself. If that window is gone, the second query fails and gives no window,
// which does not match.
bool Ewmh::windowManagerRunning() {
    if (!m_state->atomsReady)
        return false;
    xcb_ewmh_connection_t* ewmh = &m_state->connection;
    std::uint32_t check = window(ewmh, xcb_ewmh_get_supporting_wm_check(ewmh, root()));
    // Without this return, a missing property would pass the test below, since a query on no
    // window also gives no window and the two would be equal.
    if (check == XCB_WINDOW_NONE)
        return false;
    return window(ewmh, xcb_ewmh_get_supporting_wm_check(ewmh, check)) == check;
}

std::vector<std::uint32_t> Ewmh::clientList() {
    if (!m_state->atomsReady)
        return {};
    return windows(&m_state->connection, xcb_ewmh_get_client_list(&m_state->connection, m_state->screen));
}

std::vector<std::uint32_t> Ewmh::clientListStacking() {
    if (!m_state->atomsReady)
        return {};
    return windows(&m_state->connection,
                   xcb_ewmh_get_client_list_stacking(&m_state->connection, m_state->screen));
}

std::uint32_t Ewmh::activeWindow() {
    if (!m_state->atomsReady)
        return XCB_WINDOW_NONE;
    return window(&m_state->connection, xcb_ewmh_get_active_window(&m_state->connection, m_state->screen));
}

// Only sends the request and does not learn whether the window manager followed it; activeWindow()
// shows the outcome later.
void Ewmh::requestActivation(std::uint32_t window, std::uint32_t currentlyActive) {
    if (!m_state->atomsReady)
        return;
    xcb_ewmh_request_change_active_window(&m_state->connection, m_state->screen, window,
                                          XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME,
                                          currentlyActive);
}

std::uint32_t Ewmh::processId(std::uint32_t window) {
    if (!m_state->atomsReady)
        return 0;
    std::uint32_t pid = 0;
    ReplyError error;
    // A missing property and a window that has closed in the meantime both end here as 0.
    if (!xcb_ewmh_get_wm_pid_reply(&m_state->connection, xcb_ewmh_get_wm_pid(&m_state->connection, window),
                                   &pid, &error.value))
        return 0;
    return pid;
}

bool Ewmh::isHidden(std::uint32_t window) {
    if (!m_state->atomsReady)
        return false;
    xcb_ewmh_connection_t* ewmh = &m_state->connection;
    xcb_ewmh_get_atoms_reply_t states{};
    ReplyError error;
    if (!xcb_ewmh_get_wm_state_reply(ewmh, xcb_ewmh_get_wm_state(ewmh, window), &states, &error.value))
        return false;
    // The hidden state is one atom among any number in the window's state list, so the whole list
    // is searched. This has to happen before the wipe frees the atoms.
    bool hidden = std::find(states.atoms, states.atoms + states.atoms_len, ewmh->_NET_WM_STATE_HIDDEN) !=
                  states.atoms + states.atoms_len;
    xcb_ewmh_get_atoms_reply_wipe(&states);
    return hidden;
}

} // namespace tarv::x11
