// A tray host for the tests: owns org.kde.StatusNotifierWatcher on the session bus, says a host
// is there, and writes each item that registers to a file as one line "bus-name object-path".
// It says "ready" on standard output once it serves.
//   tarvex-test-status-notifier-watcher FILE
#include <systemd/sd-bus.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* g_file = nullptr;
// Grows with each registration and keeps its order; an item that registers twice is listed twice.
std::vector<std::string> g_items;

int registerItem(sd_bus_message* call, void*, sd_bus_error*) {
    const char* service = nullptr;
    int r = sd_bus_message_read(call, "s", &service);
    if (r < 0)
        return r;
    // An item names its bus name, or only its object path on the caller's connection.
    std::string item = service[0] == '/' ? std::string(sd_bus_message_get_sender(call)) + " " + service
                                         : std::string(service) + " /StatusNotifierItem";
    // With "/Tray" sent from ":1.7" this is ":1.7 /Tray"; with "org.example.App" it is
    // "org.example.App /StatusNotifierItem".
    g_items.push_back(item);
    if (std::FILE* out = std::fopen(g_file, "a")) {
        std::fprintf(out, "%s\n", item.c_str());
        std::fclose(out);
    }
    // The signal carries the argument as the caller sent it, not the pair kept in g_items. Its
    // result is ignored, so a failed emit does not fail the registration.
    sd_bus_emit_signal(sd_bus_message_get_bus(call), "/StatusNotifierWatcher",
                       "org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered", "s", service);
    return sd_bus_reply_method_return(call, "");
}

// Accepts a host without recording it: hostRegistered() answers true from the start, whether one
// has called or not.
int registerHost(sd_bus_message* call, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(call, "");
}

// Builds the null-terminated array that sd-bus expects from pointers into g_items. They stay valid
// because the append copies the strings before this returns and nothing changes the list
// meanwhile.
int items(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    std::vector<const char*> names;
    for (const std::string& item : g_items)
        names.push_back(item.c_str());
    names.push_back(nullptr);
    return sd_bus_message_append_strv(reply, const_cast<char**>(names.data()));
}

int hostRegistered(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                   sd_bus_error*) {
    // D-Bus type "b" is read from the variable arguments as an int, hence 1 rather than true.
    return sd_bus_message_append(reply, "b", 1);
}

int protocolVersion(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                    sd_bus_error*) {
    return sd_bus_message_append(reply, "i", 0);
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", registerItem, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("RegisterStatusNotifierHost", "s", "", registerHost, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("RegisteredStatusNotifierItems", "as", items, 0, 0),
    SD_BUS_PROPERTY("IsStatusNotifierHostRegistered", "b", hostRegistered, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ProtocolVersion", "i", protocolVersion, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_SIGNAL("StatusNotifierItemRegistered", "s", 0),
    SD_BUS_SIGNAL("StatusNotifierItemUnregistered", "s", 0),
    SD_BUS_SIGNAL("StatusNotifierHostRegistered", "", 0),
    SD_BUS_VTABLE_END,
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    g_file = argv[1];
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0)
        return 1;
    if (sd_bus_add_object_vtable(bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                 kVtable, nullptr) < 0)
        return 1;
    // Without flags the request fails when another process owns the name, so a second watcher on
    // the bus exits with 1 before it says "ready".
    if (sd_bus_request_name(bus, "org.kde.StatusNotifierWatcher", 0) < 0)
        return 1;
    std::printf("ready\n");
    // Standard output into a pipe is buffered in blocks; without the flush a parent waiting for
    // "ready" would not see it.
    std::fflush(stdout);
    for (;;) {
        // A positive result means something was handled and more may be queued, so the loop waits
        // for the bus only after a 0.
        int r = sd_bus_process(bus, nullptr);
        if (r < 0)
            return 1;
        if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0)
            return 1;
    }
}
