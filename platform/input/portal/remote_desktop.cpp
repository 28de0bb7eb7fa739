/*
 * Drives the desktop portal's remote desktop interface over the session bus. connect() opens a
 * connection and reads what the portal offers, start() then makes the session with three requests
 * in a fixed order (CreateSession, SelectDevices, Start), and after that the input methods send
 * one blocking call per event. A request is answered by a signal, which request() waits for by
 * running the bus itself; the handlers write into memory handed over as userdata. The Bus struct
 * holds what these steps share: the connection, the session's path and whether the desktop has
 * closed it. Input is refused without a session, and usable() is what notices that one has ended.
 */
#include "platform/input/portal/remote_desktop.h"

#include "platform/dde/dbus/sd_bus_call.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <functional>
#include <unistd.h>

namespace tarv::portal {

namespace {

using dde::dbus::BusPtr;
using dde::dbus::MessagePtr;
using dde::dbus::SlotPtr;
using Clock = std::chrono::steady_clock;

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
constexpr const char* kSession = "org.freedesktop.portal.Session";
// Until the user is asked, each step is the portal's own work.
constexpr std::chrono::milliseconds kStepWait{10000};
// A desktop that takes longer than this for one event has stopped taking them.
constexpr std::uint64_t kNotifyWaitUs = 2'000'000;
// Keep the consent (and hand out a new token at each Start) until the user revokes it.
constexpr std::uint32_t kPersistUntilRevoked = 2;

// What a request's Response carried, as far as this client reads it.
struct Answer {
    // Set even for an answer that could not be read, so that the wait in request() ends at once
    // and not at its deadline.
    bool received = false;
    // 2 is the portal's code for a request that ended in some other way, so an Answer nobody
    // filled in counts neither as granted nor as cancelled by the user.
    std::uint32_t code = 2;
    std::string sessionHandle;
    std::uint32_t devices = 0;
    std::string restoreToken;
};

// Reads a variant holding a string or an object path. The text belongs to the message, so it is
// copied out before the message goes.
int readString(sd_bus_message* message, const char* contents, std::string& into) {
    const char* text = nullptr;
    int r = sd_bus_message_read(message, "v", contents, &text);
    if (r >= 0 && text)
        into = text;
    return r;
}

// Reads the Response signal's body, a code and a dictionary of results. On a negative return the
// answer may be half filled, which is why onResponse() reads into a fresh one.
int readResults(sd_bus_message* message, Answer& answer) {
    int r = sd_bus_message_read(message, "u", &answer.code);
    if (r < 0)
        return r;
    if ((r = sd_bus_message_enter_container(message, 'a', "{sv}")) < 0)
        return r;
    while ((r = sd_bus_message_enter_container(message, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(message, "s", &key)) < 0)
            return r;
        const char* contents = nullptr;
        char type = 0;
        // Looks at the type inside the variant without moving the read position. A known key with
        // an unexpected type is then skipped like an unknown one, and its field keeps its default.
        if ((r = sd_bus_message_peek_type(message, &type, &contents)) < 0)
            return r;
        const std::string name = key ? key : "";
        const std::string signature = contents ? contents : "";
        if (name == "session_handle" && (signature == "s" || signature == "o"))
            r = readString(message, signature.c_str(), answer.sessionHandle);
        else if (name == "restore_token" && signature == "s")
            r = readString(message, "s", answer.restoreToken);
        else if (name == "devices" && signature == "u")
            r = sd_bus_message_read(message, "v", "u", &answer.devices);
        else
            r = sd_bus_message_skip(message, "v");
        if (r < 0)
            return r;
        if ((r = sd_bus_message_exit_container(message)) < 0)
            return r;
    }
    // The loop ends with 0 at the end of the array and with a negative number on an error; only
    // the first may go on to leave the array.
    if (r < 0)
        return r;
    return sd_bus_message_exit_container(message);
}

// Runs from sd_bus_process() in request(), whose local Answer is the userdata.
int onResponse(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* answer = static_cast<Answer*>(userdata);
    Answer read;
    if (readResults(message, read) < 0)
        read = Answer{}; // an answer that cannot be read counts as a failure
    read.received = true;
    *answer = std::move(read);
    // Zero lets sd-bus go on to other handlers of the same message; a negative value would be
    // reported as a failure of this one.
    return 0;
}

// The userdata is Bus::closed. The Bus stays at one heap address while the client lives, so the
// pointer holds as long as closedSlot does.
int onClosed(sd_bus_message*, void* userdata, sd_bus_error*) {
    *static_cast<bool*>(userdata) = true;
    return 0;
}

// Adds one entry to a dictionary the caller has already opened; the "s" argument is the type
// inside the variant.
int appendOption(sd_bus_message* message, const char* key, const std::string& value) {
    return sd_bus_message_append(message, "{sv}", key, "s", value.c_str());
}

std::string describe(std::string_view what, const Error& error) {
    return std::string(what) + ": " + error.message;
}

} // namespace

// The slot is declared after the connection and so is released before it.
struct RemoteDesktop::Bus {
    BusPtr bus;
    std::string senderPart; // the unique name as request paths carry it
    std::string tokenPrefix;
    unsigned counter = 0;
    // Empty while there is no session: send() then refuses and close() has nothing to do.
    std::string sessionHandle;
    SlotPtr closedSlot;
    // close() does not clear this, so after the desktop has ended a session a new one needs a new
    // RemoteDesktop, as PortalInputPort::ready() makes.
    bool closed = false;

    // Numbers the tokens so that no two requests of a connection share a path. In process 4242 the
    // first start() uses tarvex4242_1 for CreateSession, _2 for the session itself, _3 for
    // SelectDevices and _4 for Start.
    std::string nextToken() { return tokenPrefix + std::to_string(++counter); }

    // Calls member, whose reply names a Request object, and waits until that request answers or
    // the deadline passes. The answer's signal is subscribed to before the call, on the path the
    // portal derives from the token, so it cannot be missed.
    Result<Answer> request(const char* member,
                           const std::function<int(sd_bus_message*, const std::string&)>& append,
                           std::chrono::milliseconds wait) {
        const std::string token = nextToken();
        // For the bus name ":1.42" and the token tarvex4242_1 this ends in
        // "/request/1_42/tarvex4242_1".
        const std::string expected = std::string(kPortalPath) + "/request/" + senderPart + "/" + token;
        Answer answer;
        sd_bus_slot* raw = nullptr;
        int r = sd_bus_match_signal(bus.get(), &raw, nullptr, expected.c_str(), kRequest, "Response",
                                    onResponse, &answer);
        if (r < 0)
            return dde::dbus::busError(r, std::string("cannot wait for the answer to ") + member);
        // Declared after answer and so destroyed before it on each return: the handler cannot run
        // with a pointer to an Answer that is gone.
        SlotPtr slot(raw);
        auto reply = dde::dbus::callMethod(bus.get(), kPortal, kPortalPath, kRemoteDesktop, member, kStepWait,
                                           [&](sd_bus_message* call) { return append(call, token); });
        if (!reply)
            return Error::withMessage(describe(member, reply.error()), reply.error().code);
        // Points into the reply, which must live until the end of the function because the Close
        // call below still uses the path.
        const char* handle = nullptr;
        if ((r = sd_bus_message_read(reply->get(), "o", &handle)) < 0 || !handle)
            return dde::dbus::busError(r < 0 ? r : -EBADMSG, std::string("the portal's reply to ") + member);
        SlotPtr otherSlot;
        if (expected != handle && !answer.received) {
            // An older portal chose its own path: follow it (its answer may race the match).
            if ((r = sd_bus_match_signal(bus.get(), &raw, nullptr, handle, kRequest, "Response", onResponse,
                                         &answer)) < 0)
                return dde::dbus::busError(r, std::string("cannot wait for the answer to ") + member);
            otherSlot.reset(raw);
        }
        // The wait counts from the portal's reply, so the time the call itself took comes on top
        // of it.
        const Clock::time_point deadline = Clock::now() + wait;
        while (!answer.received) {
            if ((r = sd_bus_process(bus.get(), nullptr)) < 0)
                return dde::dbus::busError(r, std::string("the bus went away waiting for ") + member);
            // One call handles at most one message; more may be queued, so the thread sleeps only
            // once nothing was left to do.
            if (r > 0)
                continue;
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                // The dialog goes away with its request.
                sd_bus_call_method(bus.get(), kPortal, handle, kRequest, "Close", nullptr, nullptr, "");
                return Error::withMessage(std::string("the desktop did not answer ") + member + " within " +
                                              std::to_string(wait.count() / 1000) + " s",
                                          ETIMEDOUT);
            }
            // A signal to the process may cut the wait short; the loop then works out the time
            // left anew, so the deadline does not move.
            if ((r = sd_bus_wait(bus.get(), static_cast<std::uint64_t>(left.count()))) < 0 && r != -EINTR)
                return dde::dbus::busError(r, std::string("the bus went away waiting for ") + member);
        }
        return answer;
    }

    // Sends one input event and blocks until the portal has answered it. The append function adds
    // what follows the session's path and the options.
    Status send(const char* member, const std::function<int(sd_bus_message*)>& append) {
        if (sessionHandle.empty() || closed)
            return Error::withMessage("the remote desktop session is not running", ENOTCONN);
        sd_bus_message* raw = nullptr;
        int r = sd_bus_message_new_method_call(bus.get(), &raw, kPortal, kPortalPath, kRemoteDesktop, member);
        if (r < 0)
            return dde::dbus::busError(r, member);
        MessagePtr message(raw);
        // The 0 is the number of entries: an empty options dictionary.
        if ((r = sd_bus_message_append(message.get(), "oa{sv}", sessionHandle.c_str(), 0)) < 0 ||
            (r = append(message.get())) < 0)
            return dde::dbus::busError(r, member);
        // The portal hands each call to a thread of its own: only a call answered before the
        // next one goes out reaches the desktop in order.
        sd_bus_error error = SD_BUS_ERROR_NULL;
        r = sd_bus_call(bus.get(), message.get(), kNotifyWaitUs, &error, nullptr);
        if (r < 0) {
            // Copied before the error is freed. Without a text the errno number stands in for it,
            // such as "110" for a timeout.
            std::string text = error.message ? error.message : "";
            sd_bus_error_free(&error);
            return Error::withMessage(std::string(member) + ": " + (text.empty() ? std::to_string(-r) : text),
                                      -r);
        }
        return {};
    }
};

RemoteDesktop::RemoteDesktop(std::unique_ptr<Bus> bus) : m_bus(std::move(bus)) {}

// Ends the session too, so the desktop does not go on counting this process as a remote control.
RemoteDesktop::~RemoteDesktop() {
    close();
}

// Asks the portal for its version and device types only; no session is made here and the user is
// not asked.
Result<std::unique_ptr<RemoteDesktop>> RemoteDesktop::connect(std::chrono::milliseconds timeout) {
    auto opened = dde::dbus::openSessionBus(timeout, "tarvex-remote-desktop");
    if (!opened)
        return opened.error();
    auto bus = std::make_unique<Bus>();
    bus->bus = std::move(opened.value());
    // sd-bus counts in microseconds: 5000 ms become 5000000. This limit holds for calls that give
    // none of their own, such as the property reads below.
    sd_bus_set_method_call_timeout(bus->bus.get(), static_cast<std::uint64_t>(timeout.count()) * 1000);
    const char* unique = nullptr;
    if (int r = sd_bus_get_unique_name(bus->bus.get(), &unique); r < 0 || !unique)
        return dde::dbus::busError(r < 0 ? r : -EBADMSG, "the session bus gave no name");
    // Request paths carry the unique name without its colon and with dots as underscores: ":1.42"
    // becomes "1_42".
    for (const char* c = unique; *c; ++c) {
        if (*c != ':')
            bus->senderPart += *c == '.' ? '_' : *c;
    }
    bus->tokenPrefix = "tarvex" + std::to_string(getpid()) + "_";
    std::uint32_t version = 0;
    std::uint32_t devices = 0;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int r = sd_bus_get_property_trivial(bus->bus.get(), kPortal, kPortalPath, kRemoteDesktop, "version",
                                        &error, 'u', &version);
    // Skipped when the version could not be read, so that the error keeps the first failure's
    // text.
    if (r >= 0)
        r = sd_bus_get_property_trivial(bus->bus.get(), kPortal, kPortalPath, kRemoteDesktop,
                                        "AvailableDeviceTypes", &error, 'u', &devices);
    if (r < 0) {
        std::string why = error.message ? error.message : "";
        sd_bus_error_free(&error);
        return Error::withMessage(
            "the desktop portal offers no remote desktop" + (why.empty() ? "" : " (" + why + ")"), -r);
    }
    std::unique_ptr<RemoteDesktop> client(new RemoteDesktop(std::move(bus)));
    client->m_version = version;
    client->m_availableDevices = devices;
    return client;
}

// Each request needs the one before it: SelectDevices and Start name the session that
// CreateSession returned. m_started is set last, so a start that failed halfway does not count as
// usable.
Result<StartedSession> RemoteDesktop::start(const std::string& restoreToken,
                                            std::chrono::milliseconds consentWait) {
    Bus& bus = *m_bus;
    if (m_started)
        return Error::withMessage("the remote desktop session has started already", EALREADY);
    auto created = bus.request(
        "CreateSession",
        [&](sd_bus_message* call, const std::string& token) {
            // Here and in the other requests each step runs only if the last one worked, so r
            // carries the first error back.
            int r = sd_bus_message_open_container(call, 'a', "{sv}");
            if (r >= 0)
                r = appendOption(call, "handle_token", token);
            if (r >= 0)
                r = appendOption(call, "session_handle_token", bus.nextToken());
            return r < 0 ? r : sd_bus_message_close_container(call);
        },
        kStepWait);
    if (!created)
        return created.error();
    if (created->code != kResponseGranted || created->sessionHandle.empty())
        return Error::withMessage("the desktop portal refused a remote desktop session", EPERM);
    bus.sessionHandle = created->sessionHandle;
    sd_bus_slot* raw = nullptr;
    // Possible only now that the session's path is known. A failed match does not stop the start;
    // bus.closed then just stays false.
    if (sd_bus_match_signal(bus.bus.get(), &raw, nullptr, bus.sessionHandle.c_str(), kSession, "Closed",
                            onClosed, &bus.closed) >= 0)
        bus.closedSlot.reset(raw);

    // Older portals are sent neither the persist mode nor a token.
    const bool persists = m_version >= kFirstVersionWithRestoreToken;
    auto selected = bus.request(
        "SelectDevices",
        [&](sd_bus_message* call, const std::string& token) {
            int r = sd_bus_message_append(call, "o", bus.sessionHandle.c_str());
            if (r >= 0)
                r = sd_bus_message_open_container(call, 'a', "{sv}");
            if (r >= 0)
                r = appendOption(call, "handle_token", token);
            if (r >= 0)
                r = sd_bus_message_append(call, "{sv}", "types", "u", kKeyboardDevice | kPointerDevice);
            if (r >= 0 && persists)
                r = sd_bus_message_append(call, "{sv}", "persist_mode", "u", kPersistUntilRevoked);
            if (r >= 0 && persists && !restoreToken.empty())
                r = appendOption(call, "restore_token", restoreToken);
            return r < 0 ? r : sd_bus_message_close_container(call);
        },
        kStepWait);
    if (!selected)
        return selected.error();
    if (selected->code != kResponseGranted)
        return Error::withMessage("the desktop portal refused the keyboard and pointer", EPERM);

    // This step may show the consent dialog, so it gets the user's time and not kStepWait.
    auto begun = bus.request(
        "Start",
        [&](sd_bus_message* call, const std::string& token) {
            int r = sd_bus_message_append(call, "os", bus.sessionHandle.c_str(), "");
            if (r >= 0)
                r = sd_bus_message_open_container(call, 'a', "{sv}");
            if (r >= 0)
                r = appendOption(call, "handle_token", token);
            return r < 0 ? r : sd_bus_message_close_container(call);
        },
        consentWait);
    if (!begun)
        return begun.error();
    if (begun->code == kResponseCancelled)
        return Error::withMessage("the user did not allow the remote control of the desktop", EACCES);
    if (begun->code != kResponseGranted)
        return Error::withMessage("the desktop portal could not start the remote desktop session", EPERM);
    // Only the keyboard is required. A missing pointer is left to the caller, which reads it from
    // the returned devices.
    if (!(begun->devices & kKeyboardDevice))
        return Error::withMessage("the desktop did not grant the keyboard", EACCES);
    m_started = true;
    return StartedSession{begun->devices, begun->restoreToken};
}

bool RemoteDesktop::usable() {
    Bus& bus = *m_bus;
    if (!m_started || bus.closed || sd_bus_is_open(bus.bus.get()) <= 0)
        return false;
    // Takes in a Closed signal that may have come meanwhile; never waits.
    while (sd_bus_process(bus.bus.get(), nullptr) > 0) {
    }
    // Checked again because the loop may have run onClosed() or found the connection broken.
    return !bus.closed && sd_bus_is_open(bus.bus.get()) > 0;
}

Status RemoteDesktop::keycode(int evdevKeycode, bool pressed) {
    return m_bus->send("NotifyKeyboardKeycode", [&](sd_bus_message* m) {
        return sd_bus_message_append(m, "iu", evdevKeycode, pressed ? 1u : 0u);
    });
}

// The portal takes the keysym as a signed number, hence the cast.
Status RemoteDesktop::keysym(std::uint32_t keysym, bool pressed) {
    return m_bus->send("NotifyKeyboardKeysym", [&](sd_bus_message* m) {
        return sd_bus_message_append(m, "iu", static_cast<std::int32_t>(keysym), pressed ? 1u : 0u);
    });
}

Status RemoteDesktop::pointerMotion(double dx, double dy) {
    return m_bus->send("NotifyPointerMotion",
                       [&](sd_bus_message* m) { return sd_bus_message_append(m, "dd", dx, dy); });
}

Status RemoteDesktop::pointerButton(int evdevButton, bool pressed) {
    return m_bus->send("NotifyPointerButton", [&](sd_bus_message* m) {
        return sd_bus_message_append(m, "iu", evdevButton, pressed ? 1u : 0u);
    });
}

Status RemoteDesktop::flush() {
    if (int r = sd_bus_flush(m_bus->bus.get()); r < 0)
        return dde::dbus::busError(r, "cannot send to the desktop portal");
    return {};
}

// Can be called repeatedly: the emptied session path makes a second call return at once.
void RemoteDesktop::close() {
    if (!m_bus || m_bus->sessionHandle.empty())
        return;
    Bus& bus = *m_bus;
    if (!bus.closed && sd_bus_is_open(bus.bus.get()) > 0) {
        sd_bus_message* raw = nullptr;
        if (sd_bus_message_new_method_call(bus.bus.get(), &raw, kPortal, bus.sessionHandle.c_str(), kSession,
                                           "Close") >= 0) {
            MessagePtr message(raw);
            // Nobody waits for an answer, so closing does not block on the portal's reply.
            sd_bus_message_set_expect_reply(message.get(), 0);
            sd_bus_send(bus.bus.get(), message.get(), nullptr);
            // The connection may be dropped right after this, as in the destructor, and a message
            // still queued would be lost.
            sd_bus_flush(bus.bus.get());
        }
    }
    // Dropped with the session, so that a late Closed signal from it cannot mark a later one as
    // ended.
    bus.closedSlot.reset();
    bus.sessionHandle.clear();
    m_started = false;
}

} // namespace tarv::portal
