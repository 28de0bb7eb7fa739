// progman: the Program Manager of this desktop. Serves service and topic "PROGMAN" on the
// session bus and carries out CreateGroup, ShowGroup, ReplaceItem and AddItem as freedesktop
// menus, desktop entries and autostart entries. setup starts it when nobody answers.
#include "platform/core/poll_event_loop.h"
#include "platform/dde/dbus/dde_server.h"
#include "platform/dde/dde.h"
#include "setup/progman/freedesktop_menu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// A Program Manager that nobody talks to any more goes away by itself.
constexpr std::uint32_t kDefaultIdleSeconds = 300;
constexpr std::uint32_t kCheckMs = 1000;

const char* const kUsage = "Usage: progman [--idle-exit SECONDS]\n"
                           "Serves the Program Manager commands of setup (service and topic PROGMAN) on the\n"
                           "session bus; ends after SECONDS without a command (default 300, 0: never).\n"
                           "\n"
                           "  --idle-exit SECONDS  the idle time, at most 86400\n"
                           "  --help               show this help and exit\n"
                           "  --version            show the version and exit\n"
                           "\n"
                           "Exit status: 0 ended, 1 cannot serve on the session bus, 2 wrong usage.\n";

} // namespace

int main(int argc, char** argv) {
    std::uint32_t idleSeconds = kDefaultIdleSeconds;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("progman (Tarvex Plus) %s\n", TARVEX_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--idle-exit") == 0 && i + 1 < argc) {
            char* end = nullptr;
            unsigned long value = std::strtoul(argv[++i], &end, 10);
            if (*end != '\0' || value > 86400) {
                std::fprintf(stderr, "progman: --idle-exit takes seconds up to 86400\n%s", kUsage);
                return 2;
            }
            idleSeconds = static_cast<std::uint32_t>(value);
            continue;
        }
        std::fprintf(stderr, "progman: unknown argument %s\n%s", argv[i], kUsage);
        return 2;
    }

    tarv::PollEventLoop loop;
    tarv::progman::FreedesktopMenu menu(tarv::progman::XdgDirectories::fromEnvironment());
    std::uint32_t idle = 0;
    tarv::dde::Service service("PROGMAN");
    service.addTopic("PROGMAN", {.execute = [&](std::string_view command) -> tarv::Status {
                         idle = 0;
                         if (!menu.execute(command))
                             return tarv::Error::withMessage("Program Manager cannot carry out " +
                                                             std::string(command));
                         return {};
                     }});
    tarv::Result<std::unique_ptr<tarv::dde::dbus::DdeServer>> server =
        tarv::dde::dbus::DdeServer::start(loop, service);
    if (!server) {
        std::fprintf(stderr, "progman: %s\n", server.error().message.c_str());
        return 1;
    }
    // Whoever started us may wait for this line. After it, output that is not a terminal is let
    // go: a server outlives the program that started it, and must not keep its pipes open.
    std::puts("ready");
    std::fflush(stdout);
    if (int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0) {
        for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
            if (!::isatty(fd))
                ::dup2(null, fd);
        }
        ::close(null);
    }
    loop.startTimer(kCheckMs, tarv::TimerMode::Repeating, [&] {
        ++idle;
        if (!(*server)->isConnected() || (idleSeconds != 0 && idle >= idleSeconds))
            loop.quit();
    });
    loop.run();
    return 0;
}
