/*
 * Lists, activates and locates windows over one xcb connection that the shell owns, and passes
 * program starts on to the shared helpers. With a window manager running, EWMH properties tell the
 * windows and the active one; without one, the root's children and the input focus stand in. Under
 * a window manager activation is asynchronous: bringForward keeps the callback and sets a watch
 * and a timer, checkActivation compares the active window with the wanted one, and
 * finishActivation clears that state and answers. One activation is pending at a time.
 */
#include "platform/shell/x11/x11_shell.h"

#include "platform/core/x11/ewmh.h"
#include "platform/shell/command_start.h"
#include "platform/shell/program_file.h"

#include <cstdlib>
#include <string_view>
#include <unistd.h>
#include <xcb/xcb.h>

namespace tarv {

namespace {

constexpr std::uint32_t kIconicState = 3;
// How long bringForward waits for the window manager to report the new active window, so that
// a macro played next goes to the right window.
constexpr std::uint32_t kActivationWaitMs = 1000;

// xcb allocates replies with malloc and leaves them to the caller, so they need free, not delete.
template <typename Reply> struct FreeReply {
    void operator()(Reply* reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

// Waits for the reply of a request sent earlier. An error, such as for a window that has gone, is
// dropped and shows as a null reply.
ReplyPtr<xcb_get_property_reply_t> takeReply(xcb_connection_t* connection, xcb_get_property_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, &error));
    std::free(error);
    return reply;
}

// A null reply or one of another format gives an empty list, so callers need no check of their
// own. The length is in bytes: 8 bytes are 2 values.
std::vector<std::uint32_t> values32(const xcb_get_property_reply_t* reply) {
    if (!reply || reply->format != 32)
        return {};
    auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    int count = xcb_get_property_value_length(reply) / 4;
    return std::vector<std::uint32_t>(data, data + count);
}

} // namespace

std::unique_ptr<X11Shell> X11Shell::connect(EventLoop& loop, const char* displayName) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(displayName, &screenNumber);
    // xcb_connect returns an object even when it fails, so failure shows only here, and the object
    // still has to be disconnected.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    // The display name may choose a screen: for ":0.1" the number is 1 and the iterator moves one
    // step. If it runs out of screens, there is no root to work with.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return nullptr;
    }
    // The constructor is private, which rules out make_unique. From here on the shell owns the
    // connection.
    return std::unique_ptr<X11Shell>(new X11Shell(loop, connection, screenNumber, screens.data->root));
}

X11Shell::X11Shell(EventLoop& loop, xcb_connection_t* connection, int screen, std::uint32_t root)
    : m_loop(loop), m_starts(loop), m_connection(connection), m_root(root),
      m_ewmh(std::make_unique<x11::Ewmh>(connection, screen)) {
    // The ICCCM state, which window managers keep beside the EWMH one.
    const char wmState[] = "WM_STATE";
    // The 0 asks the server to create the atom if it does not exist yet; the length leaves out the
    // terminating zero.
    ReplyPtr<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, sizeof wmState - 1, wmState), nullptr));
    m_wmStateAtom = atom ? atom->atom : std::uint32_t{XCB_ATOM_NONE};
    // The last byte is never written, so the name stays terminated even when cut. If the call
    // fails, m_hostName stays empty and processOf skips its comparison of hosts.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0)
        m_hostName = host;
    // The window manager announces a new active window by changing the root's property.
    const std::uint32_t events[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    // Without this mask a change of the active window would send nothing, and the watch of
    // bringForward would not wake for it.
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, events);
    xcb_flush(m_connection);
}

// The watch and the timer call back into this object, and the watch uses the connection's
// descriptor, so both end first. m_ewmh works on the connection and must go before the disconnect.
X11Shell::~X11Shell() {
    if (m_activationWatch)
        m_loop.unwatch(m_activationWatch);
    if (m_activationTimer)
        m_loop.stopTimer(m_activationTimer);
    m_ewmh.reset();
    xcb_disconnect(m_connection);
}

std::uint32_t X11Shell::startCommand(const std::string& commandLine, const std::string& workingDirectory,
                                     ProcessId* started) {
    return startShellCommand(commandLine, workingDirectory, started);
}

void X11Shell::startCommandInBackground(const std::string& commandLine, const std::string& workingDirectory,
                                        Started done) {
    m_starts.start(commandLine, workingDirectory, std::move(done));
}

void X11Shell::startFollowed(const FollowedStart& request, StartReported started, ProgramEnded ended) {
    m_starts.startFollowed(request, std::move(started), std::move(ended));
}

bool X11Shell::endSession(SessionEnd how) {
    return startDetached(sessionEndArguments(how), std::string()).ok();
}

// Stands in for the window list when no window manager keeps one. The server names the children
// bottom first, the same order as the stacking list that topLevelWindows otherwise reads.
std::vector<std::uint32_t> X11Shell::rootChildrenShown() {
    ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree)
        return {};
    xcb_window_t* children = xcb_query_tree_children(tree.get());
    int count = xcb_query_tree_children_length(tree.get());
    // All requests go out before the first reply is awaited, which saves a round trip per window.
    // A window destroyed meanwhile has no reply and is left out.
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    for (int i = 0; i < count; ++i)
        cookies.push_back(xcb_get_window_attributes(m_connection, children[i]));
    std::vector<std::uint32_t> shown;
    for (int i = 0; i < count; ++i) {
        ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_connection, cookies[static_cast<std::size_t>(i)], nullptr));
        // Menus and tooltips (override-redirect) cannot be activated; they are not windows of
        // their own in the sense of the list.
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect)
            shown.push_back(children[i]);
    }
    return shown;
}

ProcessId X11Shell::processOf(std::uint32_t window) {
    auto machineCookie =
        xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 0, 256);
    const std::uint32_t pid = m_ewmh->processId(window);
    // Taken before the early return below, so that the reply does not stay behind in the
    // connection.
    auto machineReply = takeReply(m_connection, machineCookie);
    if (pid == 0 || pid > 0x7FFFFFFFu)
        return 0;
    // A process number from another host names some unrelated process here.
    if (machineReply && machineReply->format == 8 && xcb_get_property_value_length(machineReply.get()) > 0) {
        std::string_view machine(static_cast<const char*>(xcb_get_property_value(machineReply.get())),
                                 static_cast<std::size_t>(xcb_get_property_value_length(machineReply.get())));
        // Some programs count the terminating zero in the property; without this "box" plus a zero
        // would differ from "box".
        while (!machine.empty() && machine.back() == '\0')
            machine.remove_suffix(1);
        if (!m_hostName.empty() && machine != m_hostName)
            return 0;
    }
    // A window that names no machine is taken as local.
    return static_cast<ProcessId>(pid);
}

std::vector<TopLevelWindow> X11Shell::topLevelWindows() {
    std::vector<std::uint32_t> bottomFirst;
    if (m_ewmh->windowManagerRunning()) {
        bottomFirst = m_ewmh->clientListStacking();
        // Not every window manager keeps the stacking list; the plain client list is the next
        // best, though its order is no stacking order.
        if (bottomFirst.empty())
            bottomFirst = m_ewmh->clientList();
    } else {
        bottomFirst = rootChildrenShown();
    }
    std::vector<TopLevelWindow> windows;
    // Read backwards so that the topmost window comes first: 3, 5, 9 from the bottom become 9, 5,
    // 3. Windows of unknown process stay in the list with process 0.
    for (auto it = bottomFirst.rbegin(); it != bottomFirst.rend(); ++it) {
        ProcessId process = processOf(*it);
        windows.push_back({*it, programFileOf(process), process});
    }
    return windows;
}

// Either sign is enough: the first value of WM_STATE, or the EWMH hidden state. A window without
// WM_STATE gives an empty list and is judged by the second alone.
bool X11Shell::isMinimized(std::uint32_t window) {
    auto stateCookie = xcb_get_property(m_connection, 0, window, m_wmStateAtom, m_wmStateAtom, 0, 2);
    std::vector<std::uint32_t> state = values32(takeReply(m_connection, stateCookie).get());
    return (!state.empty() && state.front() == kIconicState) || m_ewmh->isHidden(window);
}

// Climbs from a window to its ancestor directly below the root: with focus in 40, inside 30,
// inside 20, inside the root, the answer is 20. Each step is a round trip; a window that vanishes
// on the way or more than 64 levels give none.
std::uint32_t X11Shell::topLevelOf(std::uint32_t window) {
    for (int depth = 0; window != XCB_WINDOW_NONE && depth < 64; ++depth) {
        ReplyPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
        if (!tree)
            return XCB_WINDOW_NONE;
        if (tree->parent == m_root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
    return XCB_WINDOW_NONE;
}

void X11Shell::bringForward(ShellWindow target, Activated done) {
    // An activation still pending is answered with false now; otherwise its callback would be
    // overwritten below and its watch and timer left running.
    finishActivation(false);
    auto window = static_cast<xcb_window_t>(target);
    const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    if (!m_ewmh->windowManagerRunning()) {
        xcb_map_window(m_connection, window);
        xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, above);
        // The checked request waits for the server's verdict, so the answer is known at once and
        // done runs before this method returns. The focus is refused, for example, for a window
        // that is not viewable.
        xcb_generic_error_t* error =
            xcb_request_check(m_connection, xcb_set_input_focus_checked(m_connection, XCB_INPUT_FOCUS_PARENT,
                                                                        window, XCB_CURRENT_TIME));
        bool focused = error == nullptr;
        std::free(error);
        done(focused);
        return;
    }
    // Mapping an iconic window asks the window manager to show it again.
    if (isMinimized(window))
        xcb_map_window(m_connection, window);
    m_ewmh->requestActivation(window, static_cast<std::uint32_t>(activeWindow()));
    xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, above);
    xcb_flush(m_connection);

    // The form and the clock go on while the window manager works; its property change wakes
    // the check, and the timer ends the wait. An event read off the connection by another
    // request meanwhile leaves the descriptor quiet, so the timer checks once more.
    m_activating = target;
    m_activated = std::move(done);
    m_activationWatch =
        m_loop.watchReadable(xcb_get_file_descriptor(m_connection), [this] { checkActivation(); });
    m_activationTimer = m_loop.startTimer(kActivationWaitMs, TimerMode::SingleShot, [this] {
        // The timer has fired and is spent; zeroing its number keeps finishActivation from
        // stopping it.
        m_activationTimer = 0;
        finishActivation(activeWindow() == m_activating);
    });
    // The window may be active already, and then no property change would come to wake the watch.
    checkActivation();
}

// Runs whenever the connection becomes readable, whatever arrived: activeWindow discards the
// events, so they serve only as a wake-up and the property itself is read anew.
void X11Shell::checkActivation() {
    if (m_activated && activeWindow() == m_activating)
        finishActivation(true);
}

void X11Shell::finishActivation(bool activated) {
    if (m_activationWatch)
        m_loop.unwatch(m_activationWatch);
    if (m_activationTimer)
        m_loop.stopTimer(m_activationTimer);
    m_activationWatch = 0;
    m_activationTimer = 0;
    m_activating = 0;
    // The callback is moved out and the state cleared before the call, because done may call
    // bringForward again. That call then finds nothing pending and cannot run this callback twice,
    // nor does this method wipe what it sets up.
    Activated done = std::move(m_activated);
    m_activated = nullptr;
    if (done)
        done(activated);
}

ShellWindow X11Shell::activeWindow() {
    // Errors of requests whose replies nobody reads would pile up in the event queue.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
        std::free(event);
    if (m_ewmh->windowManagerRunning())
        return m_ewmh->activeWindow();
    // Without a window manager nobody sets the active window property, so the keyboard focus
    // decides. No focus, focus that follows the pointer, and focus on the root itself name no
    // single window and give 0.
    ReplyPtr<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
        focus->focus == m_root)
        return 0;
    // The focus is often on an inner window, while the list holds children of the root.
    return topLevelOf(focus->focus);
}

// The server translates the window's own point 0, 0 to the root, which counts in all frames around
// it: a window at 4, 20 in a frame at 200, 100 gives 204, 120.
std::optional<ScreenPoint> X11Shell::clientOrigin(ShellWindow window) {
    ReplyPtr<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
        m_connection,
        xcb_translate_coordinates(m_connection, static_cast<xcb_window_t>(window), m_root, 0, 0), nullptr));
    if (!reply)
        return std::nullopt;
    return ScreenPoint{reply->dst_x, reply->dst_y};
}

} // namespace tarv
