#include "platform/shell/gnome/gnome_shell.h"

#include "platform/shell/command_start.h"
#include "platform/shell/program_file.h"

#include <systemd/sd-bus.h>

#include <cstdio>

namespace tarv {

namespace {

// The shell answers from its own main loop; a busy shell is not waited on for long.
constexpr std::uint64_t kCallTimeoutUs = 2'000'000;

struct CallError {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~CallError() { sd_bus_error_free(&error); }
    std::string text(int r) const {
        return error.message ? error.message : std::string("error ") + std::to_string(-r);
    }
};

} // namespace

struct GnomeShell::Bus {
    sd_bus* bus = nullptr;
    ~Bus() {
        if (bus)
            sd_bus_flush_close_unref(bus);
    }

    Result<sd_bus_message*> call(const char* member, const char* types = nullptr, std::uint64_t window = 0) {
        sd_bus_message* message = nullptr;
        int r = sd_bus_message_new_method_call(bus, &message, kWindowListBusName, kWindowListPath,
                                               kWindowListInterface, member);
        if (r >= 0 && types)
            r = sd_bus_message_append(message, types, window);
        CallError error;
        sd_bus_message* reply = nullptr;
        if (r >= 0)
            r = sd_bus_call(bus, message, kCallTimeoutUs, &error.error, &reply);
        sd_bus_message_unref(message);
        if (r < 0)
            return Error::withMessage(std::string("the GNOME Shell extension ") + kWindowListExtension +
                                          " did not answer: " + error.text(r),
                                      -r);
        return reply;
    }
};

Result<std::unique_ptr<GnomeShell>> GnomeShell::connect(EventLoop& loop) {
    auto bus = std::make_unique<Bus>();
    if (int r = sd_bus_open_user(&bus->bus); r < 0)
        return Error::fromErrno(-r, "cannot connect to the session bus");
    std::unique_ptr<GnomeShell> shell(new GnomeShell(loop, std::move(bus)));
    // An extension that is not turned on says so now, not at the first event.
    if (auto windows = shell->list(); !windows)
        return Error::withMessage(windows.error().message + " (turn it on with: gnome-extensions enable " +
                                  kWindowListExtension + ")");
    return shell;
}

GnomeShell::GnomeShell(EventLoop& loop, std::unique_ptr<Bus> bus) : m_starts(loop), m_bus(std::move(bus)) {}

GnomeShell::~GnomeShell() = default;

Result<std::vector<GnomeShell::Listed>> GnomeShell::list() {
    auto reply = m_bus->call("List");
    if (!reply)
        return reply.error();
    sd_bus_message* message = *reply;
    std::vector<Listed> windows;
    int r = sd_bus_message_enter_container(message, 'a', "(tubiiii)");
    while (r > 0) {
        std::uint64_t id = 0;
        std::uint32_t pid = 0;
        int minimized = 0;
        std::int32_t x = 0, y = 0, width = 0, height = 0;
        r = sd_bus_message_read(message, "(tubiiii)", &id, &pid, &minimized, &x, &y, &width, &height);
        if (r > 0)
            windows.push_back({id, static_cast<ProcessId>(pid), minimized != 0, ScreenPoint{x, y}});
    }
    sd_bus_message_unref(message);
    if (r < 0)
        return Error::withMessage("the window list of GNOME Shell could not be read");
    return windows;
}

std::uint32_t GnomeShell::startCommand(const std::string& commandLine, const std::string& workingDirectory,
                                       ProcessId* started) {
    return startShellCommand(commandLine, workingDirectory, started);
}

void GnomeShell::startCommandInBackground(const std::string& commandLine, const std::string& workingDirectory,
                                          Started done) {
    m_starts.start(commandLine, workingDirectory, std::move(done));
}

void GnomeShell::startFollowed(const FollowedStart& request, StartReported started, ProgramEnded ended) {
    m_starts.startFollowed(request, std::move(started), std::move(ended));
}

std::vector<TopLevelWindow> GnomeShell::topLevelWindows() {
    auto windows = list();
    if (!windows) {
        if (!m_saidUnanswered)
            std::fprintf(stderr, "tarvex: %s: running programs are not found until it answers\n",
                         windows.error().message.c_str());
        m_saidUnanswered = true;
        return {};
    }
    m_saidUnanswered = false;
    std::vector<TopLevelWindow> found;
    for (const Listed& window : *windows)
        found.push_back({window.window, programFileOf(window.process), window.process});
    return found;
}

// The shell activates the window before it answers, so it is active once it says so.
void GnomeShell::bringForward(ShellWindow window, Activated done) {
    auto reply = m_bus->call("Activate", "t", window);
    int activated = 0;
    if (reply) {
        sd_bus_message_read(*reply, "b", &activated);
        sd_bus_message_unref(*reply);
    }
    if (done)
        done(activated != 0);
}

ShellWindow GnomeShell::activeWindow() {
    auto reply = m_bus->call("ActiveWindow");
    std::uint64_t window = 0;
    if (reply) {
        sd_bus_message_read(*reply, "t", &window);
        sd_bus_message_unref(*reply);
    }
    return window;
}

std::optional<ScreenPoint> GnomeShell::clientOrigin(ShellWindow window) {
    auto windows = list();
    if (!windows)
        return std::nullopt;
    for (const Listed& listed : *windows) {
        if (listed.window == window)
            return listed.origin;
    }
    return std::nullopt;
}

bool GnomeShell::endSession(SessionEnd how) {
    return startDetached(sessionEndArguments(how), std::string()).ok();
}

bool isGnomeSession(const SessionFacts& facts) {
    return facts.desktopIs("GNOME") || facts.hasBusName("org.gnome.Shell");
}

} // namespace tarv
