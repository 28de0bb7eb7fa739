// The D-Bus tests' server: serves every service named on the command line with the topic
// "Topic", and with --gateway also owns org.tarvex.test.Gateway, a plain bus service whose
// object /org/tarvex/test/Player has properties and a method, as programs of the desktop do.
// Writes "ready" once every name is owned; ends on SIGTERM or the command "quit".
#include "platform/core/poll_event_loop.h"
#include "platform/dde/dbus/dde_server.h"

#include <systemd/sd-bus.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using tarv::Error;
using tarv::Result;
using tarv::Status;

// Lets the execute handler end the loop. main sets it before any service is started.
tarv::PollEventLoop* g_loop = nullptr;

// What every served topic answers: stored pokes, a few fixed items, and the commands it ran.
struct TopicState {
    // The value of "failing" is itself the command that execute refuses, so a script can request
    // it and then provoke a failed execute. A poke may overwrite these entries.
    std::map<std::string, std::string> items{
        {"greeting", "hello"}, {"long", std::string(600, 'x')}, {"failing", "fail"}};
    std::string executed;

    // The handlers capture this object's address, so it must neither move nor go away while a
    // server can still call them. The service name is copied into the request handler.
    tarv::dde::TopicHandlers handlers(const std::string& service) {
        return {.request = [this, service](std::string_view item) -> Result<std::string> {
                    // "service" and "executed" are answered before the map is searched, so a poke
                    // to either name is stored but never read back.
                    if (item == "service")
                        return service;
                    if (item == "executed")
                        return executed;
                    auto found = items.find(std::string(item));
                    if (found == items.end())
                        return Error::withMessage("no item \"" + std::string(item) + "\"");
                    return found->second;
                },
                .poke = [this](std::string_view item, std::string_view data) -> Status {
                    if (item == "readonly")
                        return Error::withMessage("read-only");
                    items[std::string(item)] = std::string(data);
                    return {};
                },
                .execute = [this](std::string_view command) -> Status {
                    if (command == "fail")
                        return Error::withMessage("asked to fail");
                    // The loop is only told to quit; the command is still recorded and reported as
                    // successful, and main cleans up once run() returns.
                    if (command == "quit")
                        g_loop->quit();
                    // Puts the line break between commands only: "a" followed by "b" gives "a\nb".
                    executed += executed.empty() ? "" : "\n";
                    executed += command;
                    return {};
                }};
    }
};

// The plain bus service of the gateway tests.
struct Player {
    std::string status = "Playing";
    double volume = 0.5;
    int track = 3;
    // An int because sd-bus reads and writes the D-Bus type "b" through an int; a bool would be
    // too small for the read in setProperty.
    int shuffle = 0;
    std::string said;
};

// One getter serves all properties and picks the value by name. The signature appended must match
// the one given in kPlayerVtable for that property.
int getProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                void* userdata, sd_bus_error*) {
    auto& player = *static_cast<Player*>(userdata);
    const std::string name(property);
    if (name == "PlaybackStatus")
        return sd_bus_message_append(reply, "s", player.status.c_str());
    if (name == "Volume")
        return sd_bus_message_append(reply, "d", player.volume);
    if (name == "Track")
        return sd_bus_message_append(reply, "i", player.track);
    if (name == "Shuffle")
        return sd_bus_message_append(reply, "b", player.shuffle);
    if (name == "Said")
        return sd_bus_message_append(reply, "s", player.said.c_str());
    // The count comes first, then that many strings.
    if (name == "Tags")
        return sd_bus_message_append(reply, "as", 2, "rock", "live");
    // Two dictionary entries, each given as key, signature of the variant, and value.
    if (name == "Metadata")
        return sd_bus_message_append(reply, "a{sv}", 2, "xesam:title", "s", "Song", "xesam:year", "i", 1992);
    return -ENOENT;
}

// Reads the new value straight into the player's field. A negative result from sd-bus is passed
// on, so a failed write reaches the caller as an error.
int setProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* value,
                void* userdata, sd_bus_error*) {
    auto& player = *static_cast<Player*>(userdata);
    const std::string name(property);
    if (name == "PlaybackStatus") {
        const char* text = nullptr;
        int r = sd_bus_message_read(value, "s", &text);
        // The text points into the message, so it's copied while the message is still there.
        if (r >= 0)
            player.status = text;
        return r;
    }
    if (name == "Volume")
        return sd_bus_message_read(value, "d", &player.volume);
    if (name == "Track")
        return sd_bus_message_read(value, "i", &player.track);
    if (name == "Shuffle")
        return sd_bus_message_read(value, "b", &player.shuffle);
    return -EROFS;
}

int say(sd_bus_message* m, void* userdata, sd_bus_error*) {
    const char* text = nullptr;
    if (int r = sd_bus_message_read(m, "s", &text); r < 0)
        return r;
    static_cast<Player*>(userdata)->said = text;
    // The empty reply matches the empty result signature in the table and completes the caller's
    // call.
    return sd_bus_reply_method_return(m, "");
}

// The offset 0 in the property entries hands the handlers the Player pointer registered with the
// table, unchanged. Properties without a setter are read-only on the bus.
const sd_bus_vtable kPlayerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_WRITABLE_PROPERTY("PlaybackStatus", "s", getProperty, setProperty, 0, 0),
    SD_BUS_WRITABLE_PROPERTY("Volume", "d", getProperty, setProperty, 0, 0),
    SD_BUS_WRITABLE_PROPERTY("Track", "i", getProperty, setProperty, 0, 0),
    SD_BUS_WRITABLE_PROPERTY("Shuffle", "b", getProperty, setProperty, 0, 0),
    SD_BUS_PROPERTY("Said", "s", getProperty, 0, 0),
    SD_BUS_PROPERTY("Tags", "as", getProperty, 0, 0),
    SD_BUS_PROPERTY("Metadata", "a{sv}", getProperty, 0, 0),
    SD_BUS_METHOD("Say", "s", "", say, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

// Registers the object before asking for the name, so a client that sees the name also finds the
// object. The bus keeps the player's address, so the player must outlive it. Returns null if a
// step fails.
sd_bus* startGateway(tarv::PollEventLoop& loop, Player& player) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0 ||
        sd_bus_add_object_vtable(bus, nullptr, "/org/tarvex/test/Player", "org.tarvex.test.Player",
                                 kPlayerVtable, &player) < 0 ||
        sd_bus_request_name(bus, "org.tarvex.test.Gateway", 0) < 0)
        return nullptr;
    auto process = [bus] {
        // Each call handles a limited piece of work, so it repeats until nothing is left: messages
        // already read into sd-bus's queue wouldn't make the descriptor readable again.
        while (sd_bus_process(bus, nullptr) > 0) {
        }
        sd_bus_flush(bus);
    };
    loop.watchReadable(sd_bus_get_fd(bus), process);
    // Runs once without waiting for the descriptor, since messages may have been queued while the
    // calls above waited for their replies.
    loop.post(process);
    return bus;
}

} // namespace

// Services, topic states and servers are filled in step, one of each per name, and held by pointer
// so that growing a vector doesn't move an object that handlers refer to. They are declared before
// the servers and so outlive them, on the early returns too.
int main(int argc, char** argv) {
    tarv::PollEventLoop loop;
    g_loop = &loop;
    // Ends at once without any cleanup; _exit may be called from a signal handler, whereas exit
    // may not.
    std::signal(SIGTERM, [](int) { _exit(0); });
    std::vector<std::unique_ptr<tarv::dde::Service>> services;
    std::vector<std::unique_ptr<TopicState>> topics;
    std::vector<std::unique_ptr<tarv::dde::dbus::DdeServer>> servers;
    Player player;
    sd_bus* gateway = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gateway") == 0) {
            if (!(gateway = startGateway(loop, player))) {
                std::fprintf(stderr, "dde_test_server: cannot own org.tarvex.test.Gateway\n");
                return 1;
            }
            continue;
        }
        services.push_back(std::make_unique<tarv::dde::Service>(argv[i]));
        topics.push_back(std::make_unique<TopicState>());
        services.back()->addTopic("Topic", topics.back()->handlers(argv[i]));
        auto server = tarv::dde::dbus::DdeServer::start(loop, *services.back());
        if (!server) {
            std::fprintf(stderr, "dde_test_server: %s\n", server.error().message.c_str());
            return 1;
        }
        servers.push_back(std::move(*server));
    }
    std::printf("ready\n");
    // Output to a pipe is buffered, so without the flush a parent waiting for "ready" wouldn't see
    // it while the loop runs.
    std::fflush(stdout);
    loop.run();
    // The servers go first, while the services, handlers and loop they use still exist.
    servers.clear();
    if (gateway)
        sd_bus_flush_close_unref(gateway);
    return 0;
}
