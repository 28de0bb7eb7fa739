/*
 * Answers D-Bus method calls by handing them to a Service from within the program's event loop.
 * start() prepares the connection, the object and the name in that order; after that process()
 * runs when the socket is readable, when a time-out of sd-bus falls due and once from a posted
 * callback. Each full pass lets sd-bus dispatch the waiting calls to the handlers in kVtable,
 * writes out the replies and arms the timer again. stop() ends the watching, both after a bus
 * error and on destruction.
 */
#include "platform/dde/dbus/dde_server.h"

#include "platform/dde/dbus/bus_names.h"
#include "platform/dde/dbus/sd_bus_call.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>

namespace tarv::dde::dbus {

// The vtable holds a raw pointer to this object and the loop's callbacks hold weak ones. It must
// be created as a shared_ptr: otherwise weak_from_this() is empty and the callbacks do nothing.
struct DdeServer::State : std::enable_shared_from_this<DdeServer::State> {
    State(EventLoop& eventLoop, const Service& served) : loop(eventLoop), service(served) {}
    // The slot goes before the connection it belongs to.
    ~State() { slot.reset(); }

    void watchBus();
    void process();
    void armTimer();
    void stop();

    // Neither the loop nor the service is owned, so both must outlive the server.
    EventLoop& loop;
    const Service& service;
    BusPtr bus;
    SlotPtr slot;
    std::string busName;
    // Zero means no watch, and likewise no timer. An id is cleared once it is given up, so that it
    // is not cancelled twice.
    EventLoop::WatchId watch = 0;
    EventLoop::TimerId timer = 0;
    // True while sd-bus may be running a handler; process() recognises a call from a nested loop
    // by it.
    bool processing = false;
    bool connected = false;
};

namespace {

// The pointer is the one start() passes along with kVtable. It stays valid for every handler
// because ~State drops the slot first.
DdeServer::State& stateOf(void* userdata) {
    return *static_cast<DdeServer::State*>(userdata);
}

// The message is passed through "%s" because it may contain percent signs, which the printf-style
// call would read as conversions.
int replyFailed(sd_bus_message* m, const Error& error) {
    return sd_bus_reply_method_errorf(m, std::string(kFailedError).c_str(), "%s", error.message.c_str());
}

// A negative result from a handler makes sd-bus answer the caller with an error for that errno.
int onHasTopic(sd_bus_message* m, void* userdata, sd_bus_error*) {
    const char* topic = nullptr;
    if (int r = sd_bus_message_read(m, "s", &topic); r < 0)
        return r;
    return sd_bus_reply_method_return(m, "b", static_cast<int>(stateOf(userdata).service.hasTopic(topic)));
}

int onRequest(sd_bus_message* m, void* userdata, sd_bus_error*) {
    const char* topic = nullptr;
    const char* item = nullptr;
    if (int r = sd_bus_message_read(m, "ss", &topic, &item); r < 0)
        return r;
    auto answer = stateOf(userdata).service.request(topic, item);
    if (!answer)
        return replyFailed(m, answer.error());
    // sd-bus refuses a string that is not UTF-8 with -EINVAL. The caller then gets an error that
    // names the item rather than a bare errno.
    int r = sd_bus_reply_method_return(m, "s", answer->c_str());
    if (r == -EINVAL)
        return replyFailed(
            m, Error::withMessage("the answer to \"" + std::string(item) + "\" is not valid UTF-8"));
    return r;
}

int onPoke(sd_bus_message* m, void* userdata, sd_bus_error*) {
    const char* topic = nullptr;
    const char* item = nullptr;
    const char* data = nullptr;
    if (int r = sd_bus_message_read(m, "sss", &topic, &item, &data); r < 0)
        return r;
    // Only success or failure travels back. The text of a failed Status is dropped here, so the
    // client words the refusal itself.
    const bool taken = stateOf(userdata).service.poke(topic, item, data).ok();
    return sd_bus_reply_method_return(m, "b", static_cast<int>(taken));
}

int onExecute(sd_bus_message* m, void* userdata, sd_bus_error*) {
    const char* topic = nullptr;
    const char* command = nullptr;
    if (int r = sd_bus_message_read(m, "ss", &topic, &command); r < 0)
        return r;
    const bool done = stateOf(userdata).service.execute(topic, command).ok();
    return sd_bus_reply_method_return(m, "b", static_cast<int>(done));
}

// The type strings must agree with what the handlers read and return: Poke reads "sss" and answers
// "b". The table has static lifetime because sd-bus keeps a pointer to it, not a copy.
const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD_WITH_NAMES("HasTopic", "s", SD_BUS_PARAM(topic), "b", SD_BUS_PARAM(served), onHasTopic,
                             SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("Request", "ss", SD_BUS_PARAM(topic) SD_BUS_PARAM(item), "s", SD_BUS_PARAM(data),
                             onRequest, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("Poke", "sss", SD_BUS_PARAM(topic) SD_BUS_PARAM(item) SD_BUS_PARAM(data), "b",
                             SD_BUS_PARAM(taken), onPoke, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("Execute", "ss", SD_BUS_PARAM(topic) SD_BUS_PARAM(command), "b",
                             SD_BUS_PARAM(done), onExecute, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

} // namespace

void DdeServer::State::watchBus() {
    std::weak_ptr<State> weak = weak_from_this();
    // Readability is enough to watch, since process() flushes its replies instead of waiting for
    // the socket to become writable.
    watch = loop.watchReadable(sd_bus_get_fd(bus.get()), [weak] {
        if (auto self = weak.lock())
            self->process();
    });
}

void DdeServer::State::process() {
    if (!connected)
        return;
    if (processing) {
        // A handler runs a nested loop (a modal box, say): the bus waits until it returns,
        // and its descriptor is not watched meanwhile so that the nested loop does not spin.
        if (watch)
            loop.unwatch(watch);
        watch = 0;
        return;
    }
    // A handler may destroy the server; the state lives until this pass is over.
    auto self = shared_from_this();
    processing = true;
    int r = 0;
    // Each call handles at most one message. The loop goes on until nothing is left, because
    // messages already read into sd-bus's queue would not make the socket readable again.
    while ((r = sd_bus_process(bus.get(), nullptr)) > 0) {
    }
    if (r >= 0)
        r = sd_bus_flush(bus.get());
    processing = false;
    // An error, such as a connection closed by the bus, ends the serving for good; nothing here
    // connects again.
    if (r < 0) {
        stop();
        return;
    }
    // A nested loop may have dropped the watch during this pass. It is restored unless a handler
    // has stopped the server.
    if (!watch && connected)
        watchBus();
    armTimer();
}

void DdeServer::State::armTimer() {
    if (timer)
        loop.stopTimer(timer);
    timer = 0;
    std::uint64_t due = 0;
    // The time is an absolute one on CLOCK_MONOTONIC in microseconds, and UINT64_MAX stands for no
    // time-out at all.
    if (sd_bus_get_timeout(bus.get(), &due) < 0 || due == UINT64_MAX)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t nowUsec = static_cast<std::uint64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    // Rounded up to whole milliseconds: 1500 µs left gives (1500 + 999) / 1000 = 2 ms. Rounding
    // down would wake the loop too early, with waits of 0 ms just before the time is due. A time
    // already past gives 0.
    const std::uint64_t waitMs = due > nowUsec ? (due - nowUsec + 999) / 1000 : 0;
    std::weak_ptr<State> weak = weak_from_this();
    timer = loop.startTimer(static_cast<std::uint32_t>(std::min<std::uint64_t>(waitMs, UINT32_MAX)),
                            TimerMode::SingleShot, [weak] {
                                if (auto self = weak.lock()) {
                                    // The single shot is spent, so its id is cleared before
                                    // armTimer() could try to stop it.
                                    self->timer = 0;
                                    self->process();
                                }
                            });
}

// May run twice, first after a bus error and then from the destructor; the cleared ids make the
// second run harmless. The connection itself closes only with the State.
void DdeServer::State::stop() {
    if (watch)
        loop.unwatch(watch);
    if (timer)
        loop.stopTimer(timer);
    watch = 0;
    timer = 0;
    connected = false;
}

Result<std::unique_ptr<DdeServer>> DdeServer::start(EventLoop& loop, const Service& service,
                                                    Timeout timeout) {
    auto name = busNameOf(service.name());
    if (!name)
        return name.error();
    auto state = std::make_shared<State>(loop, service);
    state->busName = std::move(*name);
    auto bus = openSessionBus(timeout, state->busName.c_str());
    if (!bus)
        return bus.error();
    state->bus = std::move(*bus);
    sd_bus_slot* slot = nullptr;
    // The object is in place before the name is owned, so no early caller finds it missing.
    if (int r = sd_bus_add_object_vtable(state->bus.get(), &slot, std::string(kObjectPath).c_str(),
                                         std::string(kInterface).c_str(), kVtable, state.get());
        r < 0)
        return busError(r, "cannot serve " + std::string(kObjectPath));
    state->slot.reset(slot);
    // Without flags the request does not queue behind another owner but fails at once with
    // -EEXIST.
    if (int r = sd_bus_request_name(state->bus.get(), state->busName.c_str(), 0); r < 0) {
        if (r == -EEXIST)
            return Error::withMessage("another program serves \"" + service.name() + "\" already", EEXIST);
        return busError(r, "cannot own the bus name " + state->busName);
    }
    state->connected = true;
    state->watchBus();
    // Calls read in while the name was being requested wait in sd-bus, not on the socket.
    std::weak_ptr<State> weak = state;
    loop.post([weak] {
        if (auto self = weak.lock())
            self->process();
    });
    return std::unique_ptr<DdeServer>(new DdeServer(std::move(state)));
}

DdeServer::DdeServer(std::shared_ptr<State> state) : m_state(std::move(state)) {}

// A pass that is still running may keep the State alive beyond this point. Clearing connected
// first keeps that pass from watching the bus again.
DdeServer::~DdeServer() {
    m_state->stop();
}

const std::string& DdeServer::busName() const {
    return m_state->busName;
}

bool DdeServer::isConnected() const {
    return m_state->connected;
}

} // namespace tarv::dde::dbus
