// A desktop notification server for the tests: owns org.freedesktop.Notifications on the session
// bus, writes each notification it is given to a file as one line "summary<TAB>body" (line breaks
// in the body as "\n"), and says "ready" on standard output once it serves.
//   tarvex-test-notification-server FILE
#include <systemd/sd-bus.h>

#include <cstdio>
#include <string>

namespace {

// Set from the command line before the object is registered, so notify() opens it without testing
// for null.
const char* g_file = nullptr;
unsigned g_lastId = 0;

// Escapes line breaks alone, which keeps one notification on one line: "a", a break and "b" come
// out as the four characters a\nb.
std::string oneLine(const char* text) {
    std::string line;
    for (const char* c = text; *c; ++c) {
        if (*c == '\n')
            line += "\\n";
        else
            line += *c;
    }
    return line;
}

int notify(sd_bus_message* call, void*, sd_bus_error*) {
    const char* application = nullptr;
    unsigned replaces = 0;
    const char* icon = nullptr;
    const char* summary = nullptr;
    const char* body = nullptr;
    // Reads the first five of the eight arguments in the method's signature; actions, hints and
    // timeout stay unread. The strings belong to the message, so they must not outlive it.
    int r = sd_bus_message_read(call, "susss", &application, &replaces, &icon, &summary, &body);
    if (r < 0)
        return r;
    // Opened and closed per call, so the line is in the file before the caller gets its reply. A
    // failed open still lets the call succeed.
    if (std::FILE* out = std::fopen(g_file, "a")) {
        std::fprintf(out, "%s\t%s\n", oneLine(summary).c_str(), oneLine(body).c_str());
        std::fclose(out);
    }
    // Counts up before answering, so the first id is 1, as 0 is no valid notification id. A
    // replacing notification gets a new id too.
    return sd_bus_reply_method_return(call, "u", ++g_lastId);
}

int capabilities(sd_bus_message* call, void*, sd_bus_error*) {
    const char* none[] = {"body", nullptr};
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return(call, &reply);
    if (r >= 0)
        r = sd_bus_message_append_strv(reply, const_cast<char**>(none));
    if (r >= 0)
        r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
}

int information(sd_bus_message* call, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(call, "ssss", "tarvex-test", "tarvex", "1", "1.2");
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", notify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetCapabilities", "", "as", capabilities, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetServerInformation", "", "ssss", information, SD_BUS_VTABLE_UNPRIVILEGED),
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
    // The object goes up before the name is requested, so a client that sees the name appear finds
    // the methods already there.
    if (sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/Notifications",
                                 "org.freedesktop.Notifications", kVtable, nullptr) < 0)
        return 1;
    if (sd_bus_request_name(bus, "org.freedesktop.Notifications", 0) < 0)
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        int r = sd_bus_process(bus, nullptr);
        if (r < 0)
            return 1;
        if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0)
            return 1;
    }
}
