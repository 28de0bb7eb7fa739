/*
 * Answers the method calls of the control interface by handing them to an EventControl. start
 * creates the State, opens the session bus and registers kVtable with the State's address, which
 * sd-bus passes back to each handler as userdata. A handler first checks the sender, then reads
 * its arguments, calls the control and replies with an event, an empty answer or a list. Errors of
 * the control travel as D-Bus error names, which the client's callScheduler maps back to codes.
 * The handlers return negative errno values for failures of sd-bus itself, and the server's
 * destructor stops the served object.
 */
#include "scheduler/app/dbus/control_server.h"

#include "platform/dde/dbus/sd_bus_call.h"
#include "platform/dde/dbus/served_object.h"
#include "scheduler/app/dbus/control_bus.h"
#include "scheduler/engine/event_control.h"
#include "scheduler/engine/utf8_text.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <unistd.h>

namespace tarv::control {

// Everything a handler needs, on the heap so that its address stays fixed while sd-bus holds it as
// userdata. object is declared last and so destroyed first, before the callback and the reference
// its handlers use.
struct ControlServer::State {
    State(EventLoop& eventLoop, EventControl& eventControl, std::function<void()> raiseForm)
        : control(eventControl), raise(std::move(raiseForm)), object(eventLoop) {}

    EventControl& control;
    std::function<void()> raise;
    dde::dbus::ServedObject object;
};

namespace {

// Valid only for the pointer that start registers; the cast cannot check it.
ControlServer::State& stateOf(void* userdata) {
    return *static_cast<ControlServer::State*>(userdata);
}

// Codes without a name of their own go out as Refused. The message is passed through "%s" so that
// a percent sign in an event's title is not read as a format.
int replyError(sd_bus_message* m, const Error& error) {
    std::string_view name = kErrorRefused;
    if (error.code == kControlNotFound)
        name = kErrorNotFound;
    else if (error.code == kControlPasswordRequired)
        name = kErrorPasswordRequired;
    return sd_bus_reply_method_errorf(m, std::string(name).c_str(), "%s", error.message.c_str());
}

// Another user on the same bus (a shared or misconfigured one) is refused: the events run as us.
bool senderIsUs(sd_bus_message* m) {
    sd_bus_creds* creds = nullptr;
    // The effective user is preferred, with the real one as the fallback when the bus cannot tell
    // it. If neither can be learned the sender counts as a stranger.
    if (sd_bus_query_sender_creds(m, SD_BUS_CREDS_EUID | SD_BUS_CREDS_UID, &creds) < 0)
        return false;
    uid_t uid = 0;
    int r = sd_bus_creds_get_euid(creds, &uid);
    if (r < 0)
        r = sd_bus_creds_get_uid(creds, &uid);
    sd_bus_creds_unref(creds);
    return r >= 0 && uid == geteuid();
}

// Handlers return this result at once, so a stranger's call reaches neither the argument reading
// nor the control.
int refuseStranger(sd_bus_message* m) {
    return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_ACCESS_DENIED,
                                      "only the user who runs tarvex may control it");
}

// The bus takes only UTF-8, and a text read from an old event file may hold other bytes.
int appendEvent(sd_bus_message* reply, const EventSummary& event) {
    // The converted texts are named locals because their c_str pointers must last until the append
    // below has copied them.
    const std::string title = validUtf8(event.title), command = validUtf8(event.command),
                      macro = validUtf8(event.macro), description = validUtf8(event.description);
    // The order must stay that of kEventSignature and of the client's readEvent: disabled comes
    // before warning here, the reverse of the "Add" arguments. Two texts swapped would still fit
    // the signature and go unnoticed.
    return sd_bus_message_append(reply, kEventSignature, title.c_str(), command.c_str(), macro.c_str(),
                                 description.c_str(), event.frequency.c_str(), event.start.c_str(),
                                 event.nextRun.c_str(), static_cast<int>(event.disabled),
                                 static_cast<int>(event.warning), static_cast<int>(event.catchUp));
}

// Each step runs only while r is not negative, so the first failure is the one returned. The unref
// at the end runs on success and failure alike and accepts the null left by a failed creation.
int replyEvent(sd_bus_message* m, const Result<EventSummary>& event) {
    if (!event)
        return replyError(m, event.error());
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return(m, &reply);
    if (r >= 0)
        r = appendEvent(reply, *event);
    // A null bus makes sd-bus use the connection the message belongs to.
    if (r >= 0)
        r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
}

int replyStatus(sd_bus_message* m, const Status& status) {
    if (!status)
        return replyError(m, status.error());
    // The empty reply still matters: the client blocks until it gets an answer or its timeout runs
    // out.
    return sd_bus_reply_method_return(m, "");
}

int onAdd(sd_bus_message* m, void* userdata, sd_bus_error*) {
    if (!senderIsUs(m))
        return refuseStranger(m);
    const char* text[6] = {};
    int flags[3] = {};
    // sd-bus answers the caller with an error when a handler returns a negative errno. The
    // pointers read here belong to m, which lives until the handler is done.
    if (int r = sd_bus_message_read(m, "ssssssbbb", &text[0], &text[1], &text[2], &text[3], &text[4],
                                    &text[5], &flags[0], &flags[1], &flags[2]);
        r < 0)
        return r;
    AddRequest request;
    request.title = text[0];
    request.command = text[1];
    request.start = text[2];
    request.frequency = text[3];
    request.macro = text[4];
    request.description = text[5];
    request.warning = flags[0] != 0;
    request.disabled = flags[1] != 0;
    request.catchUp = flags[2] != 0;
    return replyEvent(m, stateOf(userdata).control.add(request));
}

int onList(sd_bus_message* m, void* userdata, sd_bus_error*) {
    if (!senderIsUs(m))
        return refuseStranger(m);
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return(m, &reply);
    if (r >= 0)
        r = sd_bus_message_open_container(reply, 'a', kEventSignature);
    // After a failure the remaining events are passed over rather than returning from the loop, so
    // that the reply is still released below.
    for (const EventSummary& event : stateOf(userdata).control.list()) {
        if (r >= 0)
            r = appendEvent(reply, event);
    }
    if (r >= 0)
        r = sd_bus_message_close_container(reply);
    if (r >= 0)
        r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
}

int onShow(sd_bus_message* m, void* userdata, sd_bus_error*) {
    if (!senderIsUs(m))
        return refuseStranger(m);
    const char* title = nullptr;
    if (int r = sd_bus_message_read(m, "s", &title); r < 0)
        return r;
    return replyEvent(m, stateOf(userdata).control.show(title));
}

// The password is not judged here. The control decides, and its kControlPasswordRequired reaches
// the client as a separate error name, so a caller can ask for a password and try again.
int onRemove(sd_bus_message* m, void* userdata, sd_bus_error*) {
    if (!senderIsUs(m))
        return refuseStranger(m);
    const char* title = nullptr;
    const char* password = nullptr;
    if (int r = sd_bus_message_read(m, "ss", &title, &password); r < 0)
        return r;
    return replyStatus(m, stateOf(userdata).control.remove(title, password));
}

int onEnable(sd_bus_message* m, void* userdata, sd_bus_error*) {
    if (!senderIsUs(m))
        return refuseStranger(m);
    const char* title = nullptr;
    if (int r = sd_bus_message_read(m, "s", &title); r < 0)
        return r;
    // "Enable" and "Disable" share one control method and differ only in this flag.
    return replyStatus(m, stateOf(userdata).control.setDisabled(title, false));
}

int onDisable(sd_bus_message* m, void* userdata, sd_bus_error*) {
    if (!senderIsUs(m))
        return refuseStranger(m);
    const char* title = nullptr;
    if (int r = sd_bus_message_read(m, "s", &title); r < 0)
        return r;
    return replyStatus(m, stateOf(userdata).control.setDisabled(title, true));
}

int onRun(sd_bus_message* m, void* userdata, sd_bus_error*) {
    if (!senderIsUs(m))
        return refuseStranger(m);
    const char* title = nullptr;
    if (int r = sd_bus_message_read(m, "s", &title); r < 0)
        return r;
    return replyStatus(m, stateOf(userdata).control.run(title));
}

int onNext(sd_bus_message* m, void* userdata, sd_bus_error*) {
    if (!senderIsUs(m))
        return refuseStranger(m);
    const char* title = nullptr;
    std::uint32_t count = 0;
    if (int r = sd_bus_message_read(m, "su", &title, &count); r < 0)
        return r;
    Result<std::vector<std::time_t>> minutes = stateOf(userdata).control.next(title, count);
    // The refusal is answered before a reply message is created, so there is nothing to release on
    // this path.
    if (!minutes)
        return replyError(m, minutes.error());
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return(m, &reply);
    if (r >= 0)
        r = sd_bus_message_open_container(reply, 'a', "s");
    for (std::time_t minute : *minutes) {
        // Times cross the bus as text rather than numbers, matching the "as" in kVtable and the
        // strings the client's next collects.
        if (r >= 0)
            r = sd_bus_message_append(reply, "s", isoLocalTime(minute).c_str());
    }
    if (r >= 0)
        r = sd_bus_message_close_container(reply);
    if (r >= 0)
        r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
}

int onRaise(sd_bus_message* m, void* userdata, sd_bus_error*) {
    if (!senderIsUs(m))
        return refuseStranger(m);
    // With no callback set the call still succeeds and nothing is raised.
    if (stateOf(userdata).raise)
        stateOf(userdata).raise();
    return sd_bus_reply_method_return(m, "");
}

// sd-bus checks a call's arguments against these signatures before it runs the handler, so the
// format strings in the handlers must match them. The unprivileged flag turns off sd-bus's own
// privilege check; senderIsUs in each handler decides instead. The type of "List" is
// kEventSignature with an "a" before it, written out by hand, and must change along with it. The
// table has static storage because sd-bus keeps using it after registration.
const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD_WITH_NAMES("Add", "ssssssbbb",
                             SD_BUS_PARAM(title) SD_BUS_PARAM(command) SD_BUS_PARAM(start)
                                 SD_BUS_PARAM(frequency) SD_BUS_PARAM(macro) SD_BUS_PARAM(description)
                                     SD_BUS_PARAM(warning) SD_BUS_PARAM(disabled) SD_BUS_PARAM(catch_up),
                             kEventSignature, SD_BUS_PARAM(event), onAdd, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("List", "", , "a(sssssssbbb)", SD_BUS_PARAM(events), onList,
                             SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("Show", "s", SD_BUS_PARAM(title), kEventSignature, SD_BUS_PARAM(event), onShow,
                             SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("Remove", "ss", SD_BUS_PARAM(title) SD_BUS_PARAM(password), "", , onRemove,
                             SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("Enable", "s", SD_BUS_PARAM(title), "", , onEnable, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("Disable", "s", SD_BUS_PARAM(title), "", , onDisable,
                             SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("Run", "s", SD_BUS_PARAM(title), "", , onRun, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("Next", "su", SD_BUS_PARAM(title) SD_BUS_PARAM(count), "as", SD_BUS_PARAM(runs),
                             onNext, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Raise", "", "", onRaise, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

} // namespace

Result<std::unique_ptr<ControlServer>> ControlServer::start(EventLoop& loop, EventControl& control,
                                                            std::function<void()> raise,
                                                            std::chrono::milliseconds timeout) {
    // The State is built first because serve needs its address for the handlers. If the bus cannot
    // be opened or the object cannot be served, the error is returned and no ControlServer comes
    // into being.
    auto state = std::make_shared<State>(loop, control, std::move(raise));
    auto bus = dde::dbus::openSessionBus(timeout, "tarvex");
    if (!bus)
        return bus.error();
    if (Status served = state->object.serve(std::move(*bus), kObjectPath, kInterface, kVtable, state.get(),
                                            std::string(kBusName), state);
        !served)
        return served.error();
    return std::unique_ptr<ControlServer>(new ControlServer(std::move(state)));
}

ControlServer::ControlServer(std::shared_ptr<State> state) : m_state(std::move(state)) {}

// The State is shared, so dropping m_state need not destroy it. The explicit stop does not depend
// on who else still holds it.
ControlServer::~ControlServer() {
    m_state->object.stop();
}

} // namespace tarv::control
