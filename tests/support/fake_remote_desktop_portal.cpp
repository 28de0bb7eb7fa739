/*
 * Plays the remote desktop portal on the user's bus, with answers a test chooses. One thread does
 * the bus work once it has started: it answers calls, records them with their options and emits
 * signals, while the test's thread changes the behaviour and reads the record under a mutex.
 * CreateSession, SelectDevices and Start answer in two steps, first a reply with a request path,
 * then a Response signal from that path, which a hanging Start leaves out. An eventfd wakes the
 * thread when the test wants something of it.
 */
#include "tests/support/fake_remote_desktop_portal.h"

#include <systemd/sd-bus.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace tarv::test {

namespace {
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
} // namespace

// The mutex guards what both threads touch while the bus is served: behaviour, calls,
// closeRequested and served. ready and stopping are atomic because they are read without it. bus
// and sessionSlots belong to the serving thread until the destructor has joined it.
struct FakeRemoteDesktopPortal::State {
    mutable std::mutex mutex;
    Behaviour behaviour;
    std::vector<Call> calls;
    std::vector<std::string> sessions;
    std::vector<sd_bus_slot*> sessionSlots;
    int starts = 0;
    int sessionCount = 0;
    bool closeRequested = false;
    std::atomic<bool> ready{false};
    bool served = false; // the thread took the name, or failed to
    std::condition_variable servedChanged;
    std::atomic<bool> stopping{false};
    int wake = -1;
    sd_bus* bus = nullptr;
    std::thread thread;

    // Takes the mutex itself, and std::mutex is not recursive, so handlers must have left their
    // own locked block before they call this.
    void record(Call call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
};

namespace {

using State = FakeRemoteDesktopPortal::State;
using Call = FakeRemoteDesktopPortal::Call;
using Behaviour = FakeRemoteDesktopPortal::Behaviour;

// Reads the a{sv} at the message's cursor, so a handler must first read the arguments before it.
// Strings are kept as they are and unsigned numbers as decimal text, so a types of 3 becomes "3";
// a value of another type keeps its key with an empty text.
int readOptions(sd_bus_message* m, Call& call) {
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    if (r < 0)
        return r;
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        sd_bus_message_read(m, "s", &key);
        const char* contents = nullptr;
        char type = 0;
        // The type inside the variant has to be known before it can be read; peeking leaves the
        // cursor where it is.
        sd_bus_message_peek_type(m, &type, &contents);
        std::string value;
        if (contents && std::string(contents) == "s") {
            const char* text = nullptr;
            sd_bus_message_read(m, "v", "s", &text);
            value = text ? text : "";
        } else if (contents && std::string(contents) == "u") {
            std::uint32_t number = 0;
            sd_bus_message_read(m, "v", "u", &number);
            value = std::to_string(number);
        } else {
            // An unread value would make leaving the entry fail, so it is stepped over.
            sd_bus_message_skip(m, "v");
        }
        call.options[key ? key : ""] = value;
        sd_bus_message_exit_container(m);
    }
    return sd_bus_message_exit_container(m);
}

// Turns a unique bus name into a path element: ":1.42" becomes "1_42".
std::string senderPart(sd_bus_message* m) {
    std::string part;
    for (const char* c = sd_bus_message_get_sender(m); c && *c; ++c) {
        if (*c != ':')
            part += *c == '.' ? '_' : *c;
    }
    return part;
}

// Needs the options read already. Sender ":1.42" with handle_token "t1" gives a path ending in
// /request/1_42/t1, which a client can work out itself and listen on before it calls.
std::string requestPath(sd_bus_message* m, const Call& call) {
    auto token = call.options.find("handle_token");
    return std::string(kPath) + "/request/" + senderPart(m) + "/" +
           (token != call.options.end() ? token->second : "none");
}

int onSessionClose(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* state = static_cast<State*>(userdata);
    // The path tells the test which session was closed, as one handler serves every session
    // object.
    state->record(Call{"Close", {}, {sd_bus_message_get_path(m)}});
    return sd_bus_reply_method_return(m, "");
}

const sd_bus_vtable kSessionVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Close", "", "", onSessionClose, 0),
    SD_BUS_VTABLE_END,
};

int onRequestClose(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* state = static_cast<State*>(userdata);
    state->record(Call{"Request.Close", {}, {sd_bus_message_get_path(m)}});
    return sd_bus_reply_method_return(m, "");
}

const sd_bus_vtable kRequestVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Close", "", "", onRequestClose, 0),
    SD_BUS_VTABLE_END,
};

int onCreateSession(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* state = static_cast<State*>(userdata);
    Call call{"CreateSession", {}, {}};
    readOptions(m, call);
    const std::string request = requestPath(m, call);
    std::uint32_t code = 0;
    std::string session;
    {
        std::lock_guard lock(state->mutex);
        code = state->behaviour.createSession;
        session =
            std::string(kPath) + "/session/" + senderPart(m) + "/" + call.options["session_handle_token"];
        // Only a granted session gets an object on the bus; its slot is kept for the destructor to
        // release.
        if (code == 0) {
            sd_bus_slot* slot = nullptr;
            sd_bus_add_object_vtable(state->bus, &slot, session.c_str(), "org.freedesktop.portal.Session",
                                     kSessionVtable, state);
            state->sessions.push_back(session);
            state->sessionSlots.push_back(slot);
        }
    }
    state->record(call);
    // The reply goes out before the signal, so the client has the request path when the Response
    // arrives.
    int r = sd_bus_reply_method_return(m, "o", request.c_str());
    if (r < 0)
        return r;
    // In these calls the number after code is the count of dictionary entries: 0 sends an empty
    // one, 1 is followed by a key, a type and a value.
    if (code != 0)
        return sd_bus_emit_signal(state->bus, request.c_str(), kRequest, "Response", "ua{sv}", code, 0);
    return sd_bus_emit_signal(state->bus, request.c_str(), kRequest, "Response", "ua{sv}", code, 1,
                              "session_handle", "s", session.c_str());
}

int onSelectDevices(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* state = static_cast<State*>(userdata);
    const char* session = nullptr;
    sd_bus_message_read(m, "o", &session);
    Call call{"SelectDevices", {}, {session ? session : ""}};
    readOptions(m, call);
    const std::string request = requestPath(m, call);
    std::uint32_t code = 0;
    {
        std::lock_guard lock(state->mutex);
        // Copied out under the lock, which must be free again when record takes it.
        code = state->behaviour.selectDevices;
    }
    state->record(call);
    int r = sd_bus_reply_method_return(m, "o", request.c_str());
    if (r < 0)
        return r;
    return sd_bus_emit_signal(state->bus, request.c_str(), kRequest, "Response", "ua{sv}", code, 0);
}

int onStart(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* state = static_cast<State*>(userdata);
    const char* session = nullptr;
    const char* parent = nullptr;
    sd_bus_message_read(m, "os", &session, &parent);
    Call call{"Start", {}, {session ? session : "", parent ? parent : ""}};
    readOptions(m, call);
    const std::string request = requestPath(m, call);
    Behaviour behaviour;
    std::string token;
    std::uint32_t granted = 0;
    {
        std::lock_guard lock(state->mutex);
        behaviour = state->behaviour;
        // Refused and hanging starts count too, so a token's number is that of the Start call: the
        // second hands out "token-2".
        ++state->starts;
        if (behaviour.version >= 2 && behaviour.handsOutTokens)
            token = "token-" + std::to_string(state->starts);
        granted = behaviour.grantedDevices;
        // A grantedDevices of 0 grants what was asked for: the search runs from the newest call
        // back and takes the types of the latest SelectDevices. With no such call, granted stays
        // 0.
        if (granted == 0) {
            for (auto it = state->calls.rbegin(); it != state->calls.rend(); ++it) {
                if (it->member == "SelectDevices") {
                    granted = static_cast<std::uint32_t>(std::stoul(it->options["types"]));
                    break;
                }
            }
        }
    }
    state->record(call);
    if (behaviour.startHangs) {
        // The client gets its path but no Response. The request object exists only in this case,
        // so that a client giving up can call Close on it and the test can see that in the record.
        sd_bus_add_object_vtable(state->bus, nullptr, request.c_str(), kRequest, kRequestVtable, state);
        return sd_bus_reply_method_return(m, "o", request.c_str());
    }
    int r = sd_bus_reply_method_return(m, "o", request.c_str());
    if (r < 0)
        return r;
    if (behaviour.start != 0)
        return sd_bus_emit_signal(state->bus, request.c_str(), kRequest, "Response", "ua{sv}",
                                  behaviour.start, 0);
    // The key restore_token is left out altogether when there is no token, rather than sent empty.
    if (token.empty())
        return sd_bus_emit_signal(state->bus, request.c_str(), kRequest, "Response", "ua{sv}", 0u, 1,
                                  "devices", "u", granted);
    return sd_bus_emit_signal(state->bus, request.c_str(), kRequest, "Response", "ua{sv}", 0u, 2, "devices",
                              "u", granted, "restore_token", "s", token.c_str());
}

// Notify calls: the session, the options, then two numbers.
template <char First, char Second> int onNotify(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* state = static_cast<State*>(userdata);
    const char* session = nullptr;
    sd_bus_message_read(m, "o", &session);
    // One template serves four methods, so the name comes from the message.
    Call call{sd_bus_message_get_member(m), {}, {}};
    readOptions(m, call);
    // Reads the next argument in its D-Bus type and gives it as decimal text. Doubles lose their
    // fraction, so -2.7 is recorded as "-2".
    auto text = [&](char type) {
        if (type == 'd') {
            double value = 0;
            sd_bus_message_read_basic(m, 'd', &value);
            return std::to_string(static_cast<long>(value));
        }
        if (type == 'i') {
            std::int32_t value = 0;
            sd_bus_message_read_basic(m, 'i', &value);
            return std::to_string(value);
        }
        std::uint32_t value = 0;
        sd_bus_message_read_basic(m, 'u', &value);
        return std::to_string(value);
    };
    // Each call moves the message's cursor on, so these two must stay in the order of the
    // signature.
    call.arguments.push_back(text(First));
    call.arguments.push_back(text(Second));
    state->record(call);
    // A caller may have asked for no reply; returning 1 then tells sd-bus that the message was
    // handled.
    if (sd_bus_message_get_expect_reply(m))
        return sd_bus_reply_method_return(m, "");
    return 1;
}

int onVersion(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
              sd_bus_error*) {
    auto* state = static_cast<State*>(userdata);
    // Runs on the serving thread at each read of the property, so a change made by setBehaviour
    // shows at the next read.
    std::lock_guard lock(state->mutex);
    return sd_bus_message_append(reply, "u", state->behaviour.version);
}

int onDevices(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
              sd_bus_error*) {
    auto* state = static_cast<State*>(userdata);
    std::lock_guard lock(state->mutex);
    return sd_bus_message_append(reply, "u", state->behaviour.devices);
}

// The signatures must match what the handlers read: "oa{sv}iu" is the session, the options, then
// the two types given to onNotify.
const sd_bus_vtable kPortalVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("version", "u", onVersion, 0, 0),
    SD_BUS_PROPERTY("AvailableDeviceTypes", "u", onDevices, 0, 0),
    SD_BUS_METHOD("CreateSession", "a{sv}", "o", onCreateSession, 0),
    SD_BUS_METHOD("SelectDevices", "oa{sv}", "o", onSelectDevices, 0),
    SD_BUS_METHOD("Start", "osa{sv}", "o", onStart, 0),
    SD_BUS_METHOD("NotifyKeyboardKeycode", "oa{sv}iu", "", (onNotify<'i', 'u'>), 0),
    SD_BUS_METHOD("NotifyKeyboardKeysym", "oa{sv}iu", "", (onNotify<'i', 'u'>), 0),
    SD_BUS_METHOD("NotifyPointerMotion", "oa{sv}dd", "", (onNotify<'d', 'd'>), 0),
    SD_BUS_METHOD("NotifyPointerButton", "oa{sv}iu", "", (onNotify<'i', 'u'>), 0),
    SD_BUS_VTABLE_END,
};

void serve(State* state) {
    // The object is in place before the name is taken, so a client that sees the name finds the
    // portal behind it.
    sd_bus_add_object_vtable(state->bus, nullptr, kPath, "org.freedesktop.portal.RemoteDesktop",
                             kPortalVtable, state);
    const bool named = sd_bus_request_name(state->bus, "org.freedesktop.portal.Desktop", 0) >= 0;
    {
        // Both are set under the mutex the constructor waits with, so it cannot miss the
        // notification. Without the name ready stays false, yet the loop runs on until the
        // destructor stops it.
        std::lock_guard lock(state->mutex);
        state->ready = named;
        state->served = true;
    }
    state->servedChanged.notify_all();
    while (!state->stopping) {
        int r = 0;
        // sd_bus_process does one piece of work at a time. Messages already read from the socket
        // would not wake the poll below, so all are handled first.
        while ((r = sd_bus_process(state->bus, nullptr)) > 0) {
        }
        if (r < 0)
            break;
        {
            // The Closed signals are sent here and not by the test's thread, because an sd-bus
            // connection must not be used by two threads at once.
            std::lock_guard lock(state->mutex);
            if (state->closeRequested) {
                state->closeRequested = false;
                for (const std::string& session : state->sessions)
                    sd_bus_emit_signal(state->bus, session.c_str(), "org.freedesktop.portal.Session",
                                       "Closed", "a{sv}", 0);
                // Each session is told once; a later request reaches only sessions created since.
                state->sessions.clear();
            }
        }
        // Queued signals have to leave before the thread goes to sleep.
        sd_bus_flush(state->bus);
        pollfd fds[2] = {{sd_bus_get_fd(state->bus), static_cast<short>(sd_bus_get_events(state->bus)), 0},
                         {state->wake, POLLIN, 0}};
        std::uint64_t usec = 0;
        // -1 sleeps until the bus or the eventfd has something.
        int timeout = -1;
        if (sd_bus_get_timeout(state->bus, &usec) > 0 && usec != UINT64_MAX)
            timeout = 10; // a timer of sd-bus is due soon; look again then
        poll(fds, 2, timeout);
        if (fds[1].revents & POLLIN) {
            // Reading sets the eventfd's counter back to zero; otherwise each later poll would
            // return at once.
            std::uint64_t count = 0;
            [[maybe_unused]] ssize_t got = read(state->wake, &count, sizeof count);
        }
    }
}

} // namespace

FakeRemoteDesktopPortal::FakeRemoteDesktopPortal(Behaviour behaviour) : m_state(std::make_unique<State>()) {
    m_state->behaviour = behaviour;
    m_state->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Without a bus no thread is started, and ready() stays false.
    if (sd_bus_open_user(&m_state->bus) < 0)
        return;
    m_state->thread = std::thread(serve, m_state.get());
    // The name is taken on the thread; the test waits for it here.
    std::unique_lock lock(m_state->mutex);
    // The condition also covers a thread that finished before this wait began.
    m_state->servedChanged.wait(lock, [this] { return m_state->served; });
}

FakeRemoteDesktopPortal::~FakeRemoteDesktopPortal() {
    // The flag is set before the wake-up, so the woken loop sees it. The thread is joined before
    // slots and bus are released, since it uses both until it ends.
    m_state->stopping = true;
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t put = write(m_state->wake, &one, sizeof one);
    if (m_state->thread.joinable())
        m_state->thread.join();
    for (sd_bus_slot* slot : m_state->sessionSlots)
        sd_bus_slot_unref(slot);
    if (m_state->bus)
        sd_bus_flush_close_unref(m_state->bus);
    close(m_state->wake);
}

bool FakeRemoteDesktopPortal::ready() const {
    return m_state->ready;
}

void FakeRemoteDesktopPortal::setBehaviour(Behaviour behaviour) {
    // Calls handled from now on see the new answers; a Start already under way works on its own
    // copy.
    std::lock_guard lock(m_state->mutex);
    m_state->behaviour = behaviour;
}

std::vector<FakeRemoteDesktopPortal::Call> FakeRemoteDesktopPortal::calls() const {
    std::lock_guard lock(m_state->mutex);
    // Returns a copy, so the test can walk it while the thread records more.
    return m_state->calls;
}

std::vector<std::string> FakeRemoteDesktopPortal::members() const {
    std::vector<std::string> names;
    // calls() does the locking and gives one snapshot; taking the mutex here as well would
    // deadlock.
    for (const Call& call : calls())
        names.push_back(call.member);
    return names;
}

void FakeRemoteDesktopPortal::closeSessions() {
    {
        std::lock_guard lock(m_state->mutex);
        // Only a request: the signals follow on the serving thread and may not be out when this
        // returns. The flag is set before the write, so the woken thread finds it.
        m_state->closeRequested = true;
    }
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t put = write(m_state->wake, &one, sizeof one);
}

} // namespace tarv::test
