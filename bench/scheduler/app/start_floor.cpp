// The floor of a command start on this machine: wakes at each given moment (seconds since the
// epoch) with clock_nanosleep on the absolute wall clock and starts the command with /bin/sh -c
// at once, as a scheduler with nothing else to do would.
//   tarvex_start_floor COMMAND MOMENT...
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s COMMAND MOMENT...\n", argv[0]);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const timespec moment{static_cast<time_t>(std::strtoll(argv[i], nullptr, 10)), 0};
        while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &moment, nullptr) == EINTR) {
        }
        const char* shell[] = {"/bin/sh", "-c", argv[1], nullptr};
        pid_t child = 0;
        if (posix_spawn(&child, shell[0], nullptr, nullptr, const_cast<char* const*>(shell), environ) != 0)
            return 1;
        waitpid(child, nullptr, 0);
    }
    return 0;
}
