/*
 * Sends each control request as one blocking D-Bus call and turns the answer into a Result. The
 * public methods give callScheduler a member name and a callback that appends the arguments; it
 * builds the call, waits for the reply and sorts the failures into codes. Events come back as
 * structs that readEvent unpacks, while requests without an answer of their own go through
 * asStatus. The client owns the connection that connect opens and uses it, with one timeout, for
 * its requests. Only schedulerRuns talks to the bus daemon instead of the scheduler.
 */
#include "scheduler/app/dbus/control_client.h"

#include "platform/dde/dbus/sd_bus_call.h"
#include "scheduler/app/dbus/control_bus.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace tarv::control {

namespace {

using dde::dbus::MessagePtr;

// Frees the strings sd-bus may allocate in the error on whichever path the caller returns. The
// zero-initialised value is the unset error sd-bus expects to be given.
class CallError {
  public:
    ~CallError() { sd_bus_error_free(&m_error); }
    sd_bus_error* get() { return &m_error; }
    bool named(std::string_view name) const {
        return sd_bus_error_is_set(&m_error) && m_error.name && name == m_error.name;
    }
    // The sentence sent by the other side wins. Otherwise r, a negative errno as sd-bus returns
    // it, is negated for strerror.
    std::string message(int r) const {
        if (sd_bus_error_is_set(&m_error) && m_error.message)
            return m_error.message;
        return std::strerror(-r);
    }

  private:
    sd_bus_error m_error{};
};

// Positive when an event was read, 0 at the end of the enclosing array, negative on failure; event
// is filled only in the first case. list takes 0 as its normal end, add and show as a failure.
int readEvent(sd_bus_message* message, EventSummary& event) {
    // The text pointers belong to the message, so they are copied into event before the reply is
    // released. sd-bus writes a boolean as an int, hence the int flags.
    const char* text[7] = {};
    int flags[3] = {};
    int r = sd_bus_message_read(message, kEventSignature, &text[0], &text[1], &text[2], &text[3], &text[4],
                                &text[5], &text[6], &flags[0], &flags[1], &flags[2]);
    if (r <= 0)
        return r;
    event.title = text[0];
    event.command = text[1];
    event.macro = text[2];
    event.description = text[3];
    event.frequency = text[4];
    event.start = text[5];
    event.nextRun = text[6];
    event.disabled = flags[0] != 0;
    event.warning = flags[1] != 0;
    event.catchUp = flags[2] != 0;
    return r;
}

Error readFailed(int r) {
    return dde::dbus::busError(r, "the scheduler's answer cannot be read");
}

} // namespace

Result<std::unique_ptr<ControlClient>> ControlClient::connect(std::chrono::milliseconds timeout) {
    auto bus = dde::dbus::openSessionBus(timeout, "tarvex-ctl");
    if (!bus)
        return bus.error();
    // release passes the connection to the client, whose destructor closes it. The constructor is
    // private, so make_unique could not reach it.
    return std::unique_ptr<ControlClient>(new ControlClient(bus->release(), timeout));
}

ControlClient::ControlClient(sd_bus* bus, std::chrono::milliseconds timeout)
    : m_bus(bus), m_timeout(timeout) {}

ControlClient::~ControlClient() {
    sd_bus_flush_close_unref(m_bus);
}

namespace {

// append may be empty for a method without arguments. Its negative result stops the call before
// anything is sent.
Result<MessagePtr> callScheduler(sd_bus* bus, std::chrono::milliseconds timeout, const char* member,
                                 const std::function<int(sd_bus_message*)>& append) {
    sd_bus_message* raw = nullptr;
    int r = sd_bus_message_new_method_call(bus, &raw, std::string(kBusName).c_str(),
                                           std::string(kObjectPath).c_str(), std::string(kInterface).c_str(),
                                           member);
    if (r < 0)
        return dde::dbus::busError(r, std::string("cannot call ") + member);
    MessagePtr call(raw);
    if (append && (r = append(call.get())) < 0)
        return dde::dbus::busError(r, std::string("cannot call ") + member);
    // sd-bus takes 0 as "use the default timeout", so the wait is at least one millisecond: 0
    // becomes 1000 microseconds, and 2500 ms becomes 2500000.
    const auto usec =
        static_cast<std::uint64_t>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 1)) * 1000;
    CallError error;
    sd_bus_message* reply = nullptr;
    r = sd_bus_call(bus, call.get(), usec, error.get(), &reply);
    if (r >= 0)
        return MessagePtr(reply);
    // The three error names that replyError sends become codes again, each with the scheduler's
    // own sentence, so callers can tell them apart without reading the text.
    if (error.named(kErrorRefused))
        return Error::withMessage(error.message(r), kControlRefused);
    if (error.named(kErrorNotFound))
        return Error::withMessage(error.message(r), kControlNotFound);
    if (error.named(kErrorPasswordRequired))
        return Error::withMessage(error.message(r), kControlPasswordRequired);
    // The bus daemon itself answers with one of these names when nobody owns the scheduler's name.
    if (error.named(SD_BUS_ERROR_SERVICE_UNKNOWN) || error.named(SD_BUS_ERROR_NAME_HAS_NO_OWNER))
        return Error::withMessage("no tarvex is running on this session bus", kNoScheduler);
    // Any other failure, a timeout included, carries the positive errno as its code.
    return Error::withMessage("the scheduler did not answer: " + error.message(r), -r);
}

Status asStatus(const Result<MessagePtr>& reply) {
    if (!reply)
        return reply.error();
    return {};
}

} // namespace

// The question goes to the bus daemon, so it does not need the scheduler to respond. A failed
// query counts as no scheduler.
bool ControlClient::schedulerRuns() {
    CallError error;
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", error.get(), &reply, "s", std::string(kBusName).c_str()) < 0)
        return false;
    MessagePtr owned(reply);
    int hasOwner = 0;
    return sd_bus_message_read(reply, "b", &hasOwner) > 0 && hasOwner;
}

Result<EventSummary> ControlClient::add(const AddRequest& request) {
    // The order is that of "Add", not of kEventSignature: start and frequency come before macro,
    // and warning before disabled. onAdd reads the same order.
    auto reply = callScheduler(m_bus, m_timeout, "Add", [&](sd_bus_message* m) {
        return sd_bus_message_append(m, "ssssssbbb", request.title.c_str(), request.command.c_str(),
                                     request.start.c_str(), request.frequency.c_str(), request.macro.c_str(),
                                     request.description.c_str(), static_cast<int>(request.warning),
                                     static_cast<int>(request.disabled), static_cast<int>(request.catchUp));
    });
    if (!reply)
        return reply.error();
    EventSummary event;
    if (int r = readEvent(reply->get(), event); r <= 0)
        return readFailed(r);
    return event;
}

Result<std::vector<EventSummary>> ControlClient::list() {
    auto reply = callScheduler(m_bus, m_timeout, "List", nullptr);
    if (!reply)
        return reply.error();
    std::vector<EventSummary> events;
    // A failed entry makes r negative and skips the loop. With two events, two reads are positive
    // and the third gives 0, which ends the loop without an error.
    int r = sd_bus_message_enter_container(reply->get(), 'a', kEventSignature);
    while (r > 0) {
        EventSummary event;
        if ((r = readEvent(reply->get(), event)) > 0)
            events.push_back(std::move(event));
    }
    if (r < 0)
        return readFailed(r);
    return events;
}

Result<EventSummary> ControlClient::show(std::string_view title) {
    // The view need not end in a zero byte, so c_str needs a string of its own.
    const std::string text(title);
    auto reply = callScheduler(m_bus, m_timeout, "Show", [&](sd_bus_message* m) {
        return sd_bus_message_append(m, "s", text.c_str());
    });
    if (!reply)
        return reply.error();
    EventSummary event;
    if (int r = readEvent(reply->get(), event); r <= 0)
        return readFailed(r);
    return event;
}

Status ControlClient::remove(std::string_view title, std::string_view password) {
    const std::string text(title);
    const std::string typed(password);
    return asStatus(callScheduler(m_bus, m_timeout, "Remove", [&](sd_bus_message* m) {
        return sd_bus_message_append(m, "ss", text.c_str(), typed.c_str());
    }));
}

// The flag travels as the choice of method, not as an argument.
Status ControlClient::setDisabled(std::string_view title, bool disabled) {
    const std::string text(title);
    return asStatus(callScheduler(m_bus, m_timeout, disabled ? "Disable" : "Enable", [&](sd_bus_message* m) {
        return sd_bus_message_append(m, "s", text.c_str());
    }));
}

Status ControlClient::run(std::string_view title) {
    const std::string text(title);
    return asStatus(callScheduler(m_bus, m_timeout, "Run", [&](sd_bus_message* m) {
        return sd_bus_message_append(m, "s", text.c_str());
    }));
}

Result<std::vector<std::string>> ControlClient::next(std::string_view title, std::uint32_t count) {
    const std::string text(title);
    auto reply = callScheduler(m_bus, m_timeout, "Next", [&](sd_bus_message* m) {
        return sd_bus_message_append(m, "su", text.c_str(), count);
    });
    if (!reply)
        return reply.error();
    std::vector<std::string> runs;
    int r = sd_bus_message_enter_container(reply->get(), 'a', "s");
    while (r > 0) {
        // run points into the reply; emplace_back copies the text while the reply is still held.
        const char* run = nullptr;
        if ((r = sd_bus_message_read(reply->get(), "s", &run)) > 0)
            runs.emplace_back(run);
    }
    if (r < 0)
        return readFailed(r);
    return runs;
}

Status ControlClient::raise() {
    return asStatus(callScheduler(m_bus, m_timeout, "Raise", nullptr));
}

} // namespace tarv::control
