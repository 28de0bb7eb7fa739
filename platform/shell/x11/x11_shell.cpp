#include "platform/shell/x11/x11_shell.h"

#include "platform/shell/command_start.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>
#include <xcb/xcb.h>

namespace tarv {

namespace {

constexpr std::uint32_t ICONIC_STATE = 3;
// Tells the window manager the request comes from a pager-like tool acting for the user, which
// focus-stealing prevention lets through.
constexpr std::uint32_t SOURCE_PAGER = 2;
// How long bringForward waits for the window manager to report the new active window, so that
// a macro played next goes to the right window.
constexpr std::uint32_t ACTIVATION_WAIT_MS = 1000;

template <typename Reply> struct FreeReply {
    void operator()(Reply* reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

ReplyPtr<xcb_get_property_reply_t> takeReply(xcb_connection_t* connection, xcb_get_property_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, &error));
    std::free(error);
    return reply;
}

std::vector<std::uint32_t> values32(const xcb_get_property_reply_t* reply) {
    if (!reply || reply->format != 32)
        return {};
    auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    int count = xcb_get_property_value_length(reply) / 4;
    return std::vector<std::uint32_t>(data, data + count);
}

std::string readProgramLink(std::uint32_t pid) {
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    char target[4096];
    ssize_t length = readlink(link.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target)
        return {};
    std::string program(target, static_cast<std::size_t>(length));
    // A program whose file was updated or removed while it runs is still that program; the
    // kernel only marks the link.
    constexpr std::string_view DELETED_MARK = " (deleted)";
    if (program.ends_with(DELETED_MARK) && access(program.c_str(), F_OK) != 0)
        program.resize(program.size() - DELETED_MARK.size());
    return program;
}

} // namespace

std::unique_ptr<X11Shell> X11Shell::connect(EventLoop& loop, const char* displayName) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(displayName, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<X11Shell>(new X11Shell(loop, connection, screens.data->root));
}

X11Shell::X11Shell(EventLoop& loop, xcb_connection_t* connection, std::uint32_t root)
    : m_loop(loop), m_connection(connection), m_root(root) {
    static constexpr const char* names[AtomCount] = {
        "_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST", "_NET_ACTIVE_WINDOW",   "_NET_WM_PID",
        "_NET_SUPPORTING_WM_CHECK",  "_NET_WM_STATE",    "_NET_WM_STATE_HIDDEN", "WM_STATE"};
    xcb_intern_atom_cookie_t cookies[AtomCount];
    for (int i = 0; i < AtomCount; ++i)
        cookies[i] =
            xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    for (int i = 0; i < AtomCount; ++i) {
        ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection, cookies[i], nullptr));
        m_atoms[i] = reply ? reply->atom : std::uint32_t{XCB_ATOM_NONE};
    }
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0)
        m_hostName = host;
    // The window manager announces a new active window by changing the root's property.
    const std::uint32_t events[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, events);
    xcb_flush(m_connection);
}

X11Shell::~X11Shell() {
    if (m_activationWatch)
        m_loop.unwatch(m_activationWatch);
    if (m_activationTimer)
        m_loop.stopTimer(m_activationTimer);
    xcb_disconnect(m_connection);
}

std::uint32_t X11Shell::startCommand(const std::string& commandLine, const std::string& workingDirectory,
                                     ProcessId* started) {
    return startShellCommand(commandLine, workingDirectory, started);
}

bool X11Shell::endSession(SessionEnd how) {
    return startDetached(sessionEndArguments(how), std::string()).ok();
}

std::vector<std::uint32_t> X11Shell::windowListProperty(std::uint32_t window, Atom property) {
    auto cookie = xcb_get_property(m_connection, 0, window, m_atoms[property], XCB_ATOM_WINDOW, 0, 1u << 16);
    auto reply = takeReply(m_connection, cookie);
    if (!reply || reply->type != XCB_ATOM_WINDOW)
        return {};
    return values32(reply.get());
}

bool X11Shell::windowManagerRunning() {
    std::vector<std::uint32_t> check = windowListProperty(m_root, NetSupportingWmCheck);
    if (check.empty())
        return false;
    // A window manager that died leaves the root's property behind but not its own window.
    std::vector<std::uint32_t> own = windowListProperty(check.front(), NetSupportingWmCheck);
    return !own.empty() && own.front() == check.front();
}

std::vector<std::uint32_t> X11Shell::rootChildrenShown() {
    ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree)
        return {};
    xcb_window_t* children = xcb_query_tree_children(tree.get());
    int count = xcb_query_tree_children_length(tree.get());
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
    auto pidCookie = xcb_get_property(m_connection, 0, window, m_atoms[NetWmPid], XCB_ATOM_CARDINAL, 0, 1);
    auto machineCookie =
        xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 0, 256);
    auto pidReply = takeReply(m_connection, pidCookie);
    auto machineReply = takeReply(m_connection, machineCookie);
    std::vector<std::uint32_t> pid = values32(pidReply.get());
    if (pid.empty() || pid.front() == 0 || pid.front() > 0x7FFFFFFFu)
        return 0;
    // A process number from another host names some unrelated process here.
    if (machineReply && machineReply->format == 8 && xcb_get_property_value_length(machineReply.get()) > 0) {
        std::string_view machine(static_cast<const char*>(xcb_get_property_value(machineReply.get())),
                                 static_cast<std::size_t>(xcb_get_property_value_length(machineReply.get())));
        while (!machine.empty() && machine.back() == '\0')
            machine.remove_suffix(1);
        if (!m_hostName.empty() && machine != m_hostName)
            return 0;
    }
    return static_cast<ProcessId>(pid.front());
}

std::vector<TopLevelWindow> X11Shell::topLevelWindows() {
    std::vector<std::uint32_t> bottomFirst;
    if (windowManagerRunning()) {
        bottomFirst = windowListProperty(m_root, NetClientListStacking);
        if (bottomFirst.empty())
            bottomFirst = windowListProperty(m_root, NetClientList);
    } else {
        bottomFirst = rootChildrenShown();
    }
    std::vector<TopLevelWindow> windows;
    for (auto it = bottomFirst.rbegin(); it != bottomFirst.rend(); ++it) {
        ProcessId process = processOf(*it);
        windows.push_back(
            {*it, process ? readProgramLink(static_cast<std::uint32_t>(process)) : std::string(), process});
    }
    return windows;
}

bool X11Shell::isMinimized(std::uint32_t window) {
    auto stateCookie = xcb_get_property(m_connection, 0, window, m_atoms[WmState], m_atoms[WmState], 0, 2);
    auto netStateCookie =
        xcb_get_property(m_connection, 0, window, m_atoms[NetWmState], XCB_ATOM_ATOM, 0, 64);
    std::vector<std::uint32_t> state = values32(takeReply(m_connection, stateCookie).get());
    std::vector<std::uint32_t> netState = values32(takeReply(m_connection, netStateCookie).get());
    return (!state.empty() && state.front() == ICONIC_STATE) ||
           std::find(netState.begin(), netState.end(), m_atoms[NetWmStateHidden]) != netState.end();
}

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
    finishActivation(false);
    auto window = static_cast<xcb_window_t>(target);
    const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    if (!windowManagerRunning()) {
        xcb_map_window(m_connection, window);
        xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, above);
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
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = m_atoms[NetActiveWindow];
    message.data.data32[0] = SOURCE_PAGER;
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = static_cast<std::uint32_t>(activeWindow());
    xcb_send_event(m_connection, 0, m_root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, above);
    xcb_flush(m_connection);

    // The form and the clock go on while the window manager works; its property change wakes
    // the check, and the timer ends the wait. An event read off the connection by another
    // request meanwhile leaves the descriptor quiet, so the timer checks once more.
    m_activating = target;
    m_activated = std::move(done);
    m_activationWatch =
        m_loop.watchReadable(xcb_get_file_descriptor(m_connection), [this] { checkActivation(); });
    m_activationTimer = m_loop.startTimer(ACTIVATION_WAIT_MS, TimerMode::SingleShot, [this] {
        m_activationTimer = 0;
        finishActivation(activeWindow() == m_activating);
    });
    checkActivation();
}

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
    Activated done = std::move(m_activated);
    m_activated = nullptr;
    if (done)
        done(activated);
}

ShellWindow X11Shell::activeWindow() {
    // Errors of requests whose replies nobody reads would pile up in the event queue.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
        std::free(event);
    if (windowManagerRunning()) {
        std::vector<std::uint32_t> active = windowListProperty(m_root, NetActiveWindow);
        return active.empty() ? 0 : active.front();
    }
    ReplyPtr<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
        focus->focus == m_root)
        return 0;
    return topLevelOf(focus->focus);
}

std::optional<ScreenPoint> X11Shell::clientOrigin(ShellWindow window) {
    ReplyPtr<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
        m_connection,
        xcb_translate_coordinates(m_connection, static_cast<xcb_window_t>(window), m_root, 0, 0), nullptr));
    if (!reply)
        return std::nullopt;
    return ScreenPoint{reply->dst_x, reply->dst_y};
}

} // namespace tarv
