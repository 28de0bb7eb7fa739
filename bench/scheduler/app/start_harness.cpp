// tarvex_start_bench TARVEX EVENTS_TOOL RUNS COUNT...
// Starts the real program on $DISPLAY with COUNT events in a fresh data directory, RUNS times
// for each COUNT: the time from exec to the main form being mapped, and the resident memory
// once it has settled. Prints "start_ms COUNT median", "rss_mb COUNT median" and every run.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Asks for a single 32-bit item, and accepts only a reply that holds exactly that. For format 32,
// Xlib returns the data as unsigned long, even where that type is 64 bits wide, hence the cast. A
// window without the property gives an empty result, which never equals a pid in startOnce.
std::optional<long> windowPid(Display* display, Window window) {
    Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* value = nullptr;
    std::optional<long> pid;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &value) == Success &&
        value && count == 1 && format == 32)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(value));
    // Xlib allocated the buffer, and it can be set even when the checks above rejected the reply,
    // so it is freed on both paths.
    if (value)
        XFree(value);
    return pid;
}

// The kernel gives this figure in kB, so a line of 51200 kB comes back as 50.0. The number starts
// after the six characters of the label; strtod skips the blanks before it and stops at the unit.
// A process that is gone, or has no such line, gives 0.
double residentMegabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return 0;
}

// Sorts its own copy, so the caller's list keeps its order. An even count takes the mean of the
// middle two: 300, 400, 420 and 500 give 410. The list must not be empty, which main checks first.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A negative startMs means the form was never seen, and main counts such a run as failed.
struct Run {
    double startMs = -1;
    double rssMb = 0;
};

// One start: exec, wait for the form's map, let it settle, read its memory, end it.
Run startOnce(Display* display, const std::string& tarvex, const std::string& dataDir,
              const std::string& runtimeDir) {
    Run run;
    // Selected before the fork, so even a very quick map is reported. The mask covers direct
    // children of the root window.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    // True throws away events already queued, so that nothing left from the run before is looked
    // at in this one.
    XSync(display, True);
    const auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        // Set in the child only, so the harness's own environment stays the same from run to run.
        setenv("TARVEX_DATA_DIR", dataDir.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        execl(tarvex.c_str(), tarvex.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails; the parent then sees the child end in its waitpid below.
        // Unlike exit, _exit does not flush the copy of stdout's buffer inherited from the parent,
        // which would print earlier run lines twice.
        _exit(127);
    }
    const auto deadline = start + std::chrono::seconds(60);
    // After 60 seconds without a map the loop just ends: the program is still settled, measured
    // and stopped below, and startMs stays at -1.
    while (run.startMs < 0 && Clock::now() < deadline) {
        // Drained before the poll, because events that Xlib has already read into its queue no
        // longer make the socket readable. The property request in windowPid can itself bring such
        // events in.
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && run.startMs < 0 && windowPid(display, event.xmap.window) == pid)
                run.startMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
        if (run.startMs >= 0)
            break;
        // The wait is cut to 100 ms so that a child that dies without mapping anything is noticed
        // soon.
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 100);
        int status;
        // WNOHANG returns 0 while the child runs. Once it returns the pid the child is reaped, so
        // this path must not go on to the kill below.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "tarvex ended before its form was mapped\n");
            return run;
        }
    }
    // Settled: what it holds once the form is up and idle.
    const auto settled = Clock::now() + std::chrono::milliseconds(1500);
    // Events are still read here, though ignored: left unread, they would make each poll return at
    // once and the harness would spin during the settling time.
    while (Clock::now() < settled) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 50);
    }
    // Must come before the kill, as the figure is gone once the process has ended.
    run.rssMb = residentMegabytes(pid);
    kill(pid, SIGTERM);
    // Waits without a limit, so the next run starts only after this program has fully ended.
    waitpid(pid, nullptr, 0);
    return run;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s TARVEX EVENTS_TOOL RUNS COUNT...\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    const std::string tarvex = argv[1];
    const std::string eventsTool = argv[2];
    // Zero, a negative number or text that is no number all become one run.
    const int runs = std::max(1, std::atoi(argv[3]));
    char pattern[] = "/tmp/tarvex-start-bench-XXXXXX";
    const char* madeScratch = mkdtemp(pattern);
    if (!madeScratch)
        return 1;
    const std::filesystem::path scratch = madeScratch;
    int failures = 0;
    for (int i = 4; i < argc; ++i) {
        const int count = std::atoi(argv[i]);
        std::vector<double> starts, rss;
        for (int r = 0; r < runs; ++r) {
            const std::filesystem::path data =
                scratch / ("data-" + std::to_string(count) + "-" + std::to_string(r));
            const std::filesystem::path runtime =
                scratch / ("run-" + std::to_string(count) + "-" + std::to_string(r));
            std::filesystem::create_directories(data);
            std::filesystem::create_directories(runtime);
            // create_directories leaves the mode to the umask, so owner-only access is set
            // explicitly.
            chmod(data.c_str(), 0700);
            chmod(runtime.c_str(), 0700);
            // A count of 0 measures a start with an empty data directory.
            if (count > 0) {
                const std::string command = eventsTool + " " + data.string() + " " + std::to_string(count);
                if (std::system(command.c_str()) != 0) {
                    std::fprintf(stderr, "%s: could not write %d events\n", argv[0], count);
                    return 1;
                }
            }
            const Run run = startOnce(display, tarvex, data.string(), runtime.string());
            if (run.startMs < 0) {
                // A failed run stays out of the medians but makes the exit status 1 at the end.
                ++failures;
                continue;
            }
            std::printf("run %d events: start %.1f ms, rss %.1f MB\n", count, run.startMs, run.rssMb);
            starts.push_back(run.startMs);
            rss.push_back(run.rssMb);
        }
        if (starts.empty())
            continue;
        std::printf("start_ms %d %.1f\n", count, median(starts));
        std::printf("rss_mb %d %.1f\n", count, median(rss));
        std::fflush(stdout);
    }
    std::filesystem::remove_all(scratch);
    XCloseDisplay(display);
    return failures ? 1 : 0;
}
