// tarvex_ctl_add_bench TARVEX CTL EVENTS_TOOL ADDS COUNT...
// Starts the real tarvex on $DISPLAY and the session bus with COUNT events in a fresh data
// directory, then times ADDS runs of "tarvex-ctl add" from exec to its exit: its reply comes once
// the form's title list holds the event and the event file is saved. Prints
// "ctl_add_ms COUNT median p99" and every run.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

pid_t spawn(const std::vector<std::string>& arguments, bool quiet) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int runToEnd(const std::vector<std::string>& arguments) {
    pid_t pid = spawn(arguments, true);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True once the scheduler owns its name on the session bus.
bool schedulerOnBus() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0)
        return false;
    sd_bus_message* reply = nullptr;
    int owned = 0;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", nullptr, &reply, "s", "org.tarvex.Scheduler") >= 0)
        sd_bus_message_read(reply, "b", &owned);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return owned != 0;
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s TARVEX CTL EVENTS_TOOL ADDS COUNT...\n", argv[0]);
        return 2;
    }
    const std::string tarvex = argv[1], ctl = argv[2], eventsTool = argv[3];
    const int adds = std::max(1, std::atoi(argv[4]));
    for (int arg = 5; arg < argc; ++arg) {
        const std::string count = argv[arg];
        char pattern[] = "/tmp/tarvex-ctl-bench-XXXXXX";
        if (!mkdtemp(pattern))
            return 1;
        const std::filesystem::path base = pattern;
        std::filesystem::create_directories(base / "data");
        std::filesystem::create_directories(base / "run");
        std::filesystem::permissions(base / "run", std::filesystem::perms::owner_all);
        setenv("TARVEX_DATA_DIR", (base / "data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (base / "run").c_str(), 1);
        setenv("TARVEX_SESSION_COMMAND", "/bin/true", 1);
        setenv("TARVEX_NOTIFY", "0", 1);
        if (runToEnd({eventsTool, (base / "data").string(), count}) != 0) {
            std::fprintf(stderr, "%s: cannot write %s events\n", argv[0], count.c_str());
            return 1;
        }
        pid_t scheduler = spawn({tarvex}, true);
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!schedulerOnBus()) {
            if (Clock::now() > deadline) {
                std::fprintf(stderr, "%s: tarvex did not answer on the bus\n", argv[0]);
                kill(scheduler, SIGTERM);
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::vector<double> took;
        for (int i = 0; i < adds; ++i) {
            const std::string title = "Added " + std::to_string(i);
            const auto start = Clock::now();
            const int status =
                runToEnd({ctl, "add", title, "--command", "true", "--start", "2030-01-01 00:00"});
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (status != 0 || runToEnd({ctl, "show", title}) != 0) {
                std::fprintf(stderr, "%s: add %d failed\n", argv[0], i);
                kill(scheduler, SIGTERM);
                return 1;
            }
            took.push_back(ms);
            std::printf("run %s %d %.2f\n", count.c_str(), i, ms);
        }
        kill(scheduler, SIGTERM);
        waitpid(scheduler, nullptr, 0);
        std::filesystem::remove_all(base);
        std::printf("ctl_add_ms %s %.2f %.2f\n", count.c_str(), percentile(took, 0.5),
                    percentile(took, 0.99));
        std::fflush(stdout);
    }
    return 0;
}
