/*
 * Answers D-Bus method calls by passing them to a Service, on the thread that runs the event loop.
 * start() derives the bus name, opens a connection and hands both to a ServedObject, which feeds
 * incoming calls through kVtable to the handlers. Each handler finds its State through the
 * userdata pointer, reads its arguments and replies before it returns. A negative return makes
 * sd-bus answer the caller with an error.
 */
#include "platform/dde/dbus/dde_server.h"

#include "platform/dde/dbus/bus_names.h"
#include "platform/dde/dbus/sd_bus_call.h"
#include "platform/dde/dbus/served_object.h"

#include <cerrno>

namespace tarv::dde::dbus {

struct DdeServer::State {
    State(EventLoop& eventLoop, const Service& served) : service(served), object(eventLoop) {}

    const Service& service;
    std::string busName;
    ServedObject object;
};

namespace {

// Valid because start() passes state.get() as the userdata, and ServedObject holds the State alive
// during a pass over the bus.
DdeServer::State& stateOf(void* userdata) {
    return *static_cast<DdeServer::State*>(userdata);
}

// The message goes through "%s" because it may quote client text, where a percent sign would
// otherwise be read as a format.
int replyFailed(sd_bus_message* m, const Error& error) {
    return sd_bus_reply_method_errorf(m, std::string(kFailedError).c_str(), "%s", error.message.c_str());
}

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
    int r = sd_bus_reply_method_return(m, "s", answer->c_str());
    // sd-bus refuses a string that is not UTF-8 while it builds the reply, so nothing has been
    // sent yet and an error can still answer the call.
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
    // Only success or failure travels back: an Error from the service becomes false, and its text
    // is dropped.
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

// sd-bus checks a call's signature against this table before it runs the handler, so each one must
// match the types that handler reads. The table is static because sd-bus keeps a pointer to it.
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
    // The last argument becomes a weak pointer, so the State does not keep itself alive through
    // its own object.
    Status served = state->object.serve(std::move(*bus), kObjectPath, kInterface, kVtable, state.get(),
                                        state->busName, state);
    if (!served && served.error().code == EEXIST)
        return Error::withMessage("another program serves \"" + service.name() + "\" already", EEXIST);
    if (!served)
        return served.error();
    return std::unique_ptr<DdeServer>(new DdeServer(std::move(state)));
}

DdeServer::DdeServer(std::shared_ptr<State> state) : m_state(std::move(state)) {}

// A pass over the bus may still hold the State here; stopping clears the connected flag, so that
// pass does not watch the bus again.
DdeServer::~DdeServer() {
    m_state->object.stop();
}

const std::string& DdeServer::busName() const {
    return m_state->busName;
}

bool DdeServer::isConnected() const {
    return m_state->object.isConnected();
}

} // namespace tarv::dde::dbus
