/*
 * Opens bus connections and makes blocking method calls, both within a time limit given by the
 * caller. Failures leave here as Error values that carry a positive errno, and isNoServer() and
 * isTimeout() sort them by that number. Callers can therefore reword a failure without parsing its
 * text, as long as they pass the code on.
 */
#include "platform/dde/dbus/sd_bus_call.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace tarv::dde::dbus {

namespace {

// Owns the error an sd-bus call fills in.
class CallError {
  public:
    ~CallError() { sd_bus_error_free(&m_error); }
    sd_bus_error* get() { return &m_error; }
    bool isSet() const { return sd_bus_error_is_set(&m_error); }
    const char* message() const { return m_error.message; }

  private:
    // Must start out zeroed: sd_bus_call() refuses an error that is already set, and freeing an
    // empty one does nothing.
    sd_bus_error m_error{};
};

} // namespace

bool isNoServer(const Error& error) {
    return error.code == EHOSTUNREACH || error.code == ENXIO;
}

bool isTimeout(const Error& error) {
    return error.code == ETIMEDOUT;
}

// Expects the negative value just as sd-bus returned it; -EPERM, for example, becomes an Error for
// EPERM.
Error busError(int negativeErrno, std::string_view what) {
    if (negativeErrno == -EINVAL)
        return Error::withMessage(std::string(what) + ": the text is not valid UTF-8 or a name is malformed",
                                  EINVAL);
    return Error::fromErrno(-negativeErrno, what);
}

Result<BusPtr> openSessionBus(Timeout timeout, const char* description) {
    sd_bus* raw = nullptr;
    int r = description ? sd_bus_open_user_with_description(&raw, description) : sd_bus_open_user(&raw);
    if (r < 0)
        return busError(r, "cannot connect to the session bus");
    // Closed without the flush of BusCloser, which would wait for the bus once more.
    std::unique_ptr<sd_bus, decltype(&sd_bus_close_unref)> bus(raw, &sd_bus_close_unref);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    // Each round lets sd-bus take one step of the handshake. Only a step that made no progress
    // leads to a wait, and that wait covers just the time left: 300 ms into a limit of 2000 ms it
    // is at most 1,700,000 µs. A wait that runs out comes round once more and ends in the time-out
    // error.
    while (sd_bus_is_ready(bus.get()) <= 0) {
        if (sd_bus_is_open(bus.get()) <= 0)
            return Error::withMessage("the session bus closed the connection", ECONNRESET);
        if ((r = sd_bus_process(bus.get(), nullptr)) < 0)
            return busError(r, "cannot connect to the session bus");
        if (r > 0)
            continue;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return Error::withMessage("the session bus did not answer within " +
                                          std::to_string(timeout.count()) + " ms",
                                      ETIMEDOUT);
        if ((r = sd_bus_wait(bus.get(), static_cast<std::uint64_t>(left.count()))) < 0)
            return busError(r, "cannot connect to the session bus");
    }
    // From here on the handle closes with a flush, as the bus has answered and queued messages can
    // go out.
    return BusPtr(bus.release());
}

Result<MessagePtr> callMethod(sd_bus* bus, const std::string& destination, const std::string& path,
                              const char* interface, const char* member, Timeout timeout,
                              const std::function<int(sd_bus_message*)>& append) {
    sd_bus_message* raw = nullptr;
    int r = sd_bus_message_new_method_call(bus, &raw, destination.c_str(), path.c_str(), interface, member);
    if (r < 0)
        return busError(r, std::string("cannot call ") + member);
    // Owned at once, so that a failing append releases the message too.
    MessagePtr call(raw);
    if (append && (r = append(call.get())) < 0)
        return busError(r, std::string("cannot call ") + member);
    // sd-bus reads a time-out of 0 as its own default of 25 s.
    const auto usec = static_cast<std::uint64_t>(std::max<Timeout::rep>(timeout.count(), 1)) * 1000;
    CallError error;
    sd_bus_message* reply = nullptr;
    r = sd_bus_call(bus, call.get(), usec, error.get(), &reply);
    if (r < 0) {
        // The text sent by the other side is preferred, and the system's text for the errno fills
        // in when there is none.
        std::string text = error.isSet() && error.message() ? error.message() : std::strerror(-r);
        return Error::withMessage(std::move(text), -r);
    }
    return MessagePtr(reply);
}

} // namespace tarv::dde::dbus
