// tarvex-ctl: the events of tarvex from a shell or a script. Talks to the running tarvex over its
// interface on the session bus; when none runs, changes the event file under the data directory's
// lock. Refusals go to standard error with exit status 1, usage errors with 2.
#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "scheduler/app/dbus/control_client.h"
#include "scheduler/app/single_instance.h"
#include "tools/ctl/ctl_command_line.h"
#include "tools/ctl/ctl_output.h"
#include "tools/ctl/direct_events.h"
#include "tools/ctl/history_command.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using tarv::ctl::Action;
using tarv::ctl::Command;

constexpr std::chrono::milliseconds kBusTimeout{10000};
// A tarvex that has taken the lock but not yet its bus name is given this long to take it.
constexpr std::chrono::milliseconds kStartingSchedulerWait{3000};

int refused(const tarv::Error& error) {
    std::fprintf(stderr, "tarvex-ctl: %s\n", error.message.c_str());
    return 1;
}

// The first line of the password file, without its line break.
tarv::Result<std::string> passwordFromFile(const std::string& path) {
    tarv::Result<std::string> text = tarv::files::readFile(path, 4096);
    if (!text)
        return tarv::Error::withMessage("cannot read the password file: " + text.error().message);
    std::string line = text->substr(0, text->find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// A line of standard input; on a terminal asked for, without echo.
std::string passwordFromInput() {
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal && tcgetattr(STDIN_FILENO, &saved) == 0) {
        std::fputs("Password: ", stderr);
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

tarv::Result<std::vector<std::string>> nextRuns(tarv::EventControl& control, const std::string& title,
                                                std::uint32_t count) {
    auto minutes = control.next(title, count);
    if (!minutes)
        return minutes.error();
    std::vector<std::string> texts;
    for (std::time_t minute : *minutes)
        texts.push_back(tarv::isoLocalTime(minute));
    return texts;
}

tarv::Result<std::vector<std::string>> nextRuns(tarv::control::ControlClient& client,
                                                const std::string& title, std::uint32_t count) {
    return client.next(title, count);
}

tarv::Result<std::vector<tarv::EventSummary>> listOf(tarv::EventControl& control) {
    return control.list();
}

tarv::Result<std::vector<tarv::EventSummary>> listOf(tarv::control::ControlClient& client) {
    return client.list();
}

int printEvent(const Command& command, const tarv::Result<tarv::EventSummary>& event) {
    if (!event)
        return refused(event.error());
    if (command.json)
        std::printf("%s\n", tarv::ctl::eventJson(*event, tarv::ctl::Description::Included).c_str());
    else
        std::fputs(tarv::ctl::eventText(*event).c_str(), stdout);
    return 0;
}

int done(const tarv::Status& status) {
    return status ? 0 : refused(status.error());
}

// The command against the running scheduler or the event file: both answer the same requests.
template <typename Target> int execute(Target& target, const Command& command) {
    switch (command.action) {
    case Action::Add:
        return printEvent(command, target.add(command.add));
    case Action::List: {
        auto events = listOf(target);
        if (!events)
            return refused(events.error());
        std::fputs((command.json ? tarv::ctl::eventsJson(*events) : tarv::ctl::eventsText(*events)).c_str(),
                   stdout);
        return 0;
    }
    case Action::Show:
        return printEvent(command, target.show(command.title));
    case Action::Remove: {
        std::string password;
        if (command.passwordFile) {
            auto fromFile = passwordFromFile(*command.passwordFile);
            if (!fromFile)
                return refused(fromFile.error());
            password = *fromFile;
        }
        tarv::Status removed = target.remove(command.title, password);
        if (!removed && removed.error().code == tarv::kControlPasswordRequired && !command.passwordFile)
            removed = target.remove(command.title, passwordFromInput());
        return done(removed);
    }
    case Action::Enable:
        return done(target.setDisabled(command.title, false));
    case Action::Disable:
        return done(target.setDisabled(command.title, true));
    case Action::Run:
        return done(target.run(command.title));
    case Action::Next: {
        auto runs = nextRuns(target, command.title, command.count);
        if (!runs)
            return refused(runs.error());
        if (runs->empty())
            std::fprintf(stderr, "tarvex-ctl: \"%s\" will not run again\n", command.title.c_str());
        for (const std::string& run : *runs)
            std::printf("%s\n", run.c_str());
        return 0;
    }
    default:
        return 2;
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    tarv::Result<Command> command = tarv::ctl::parseCommandLine(arguments);
    if (!command) {
        std::fprintf(stderr, "tarvex-ctl: %s\nTry tarvex-ctl --help.\n", command.error().message.c_str());
        return 2;
    }
    switch (command->action) {
    case Action::Help:
        std::fputs(tarv::ctl::kUsage, stdout);
        return 0;
    case Action::Version:
        std::printf("tarvex-ctl (Tarvex Plus) %s\n", TARVEX_VERSION);
        return 0;
    case Action::History:
        return tarv::ctl::runHistoryCommand(command->historyArguments);
    default:
        break;
    }

    auto client = tarv::control::ControlClient::connect(kBusTimeout);
    if (client && (*client)->schedulerRuns())
        return execute(**client, *command);
    tarv::SystemClock clock;
    auto direct = tarv::ctl::DirectEvents::open(tarv::SingleInstanceLock::defaultPaths(), clock);
    if (!direct && client) {
        // The lock's holder may be a tarvex still starting, its bus name not yet taken.
        const auto deadline = std::chrono::steady_clock::now() + kStartingSchedulerWait;
        while (std::chrono::steady_clock::now() < deadline) {
            if ((*client)->schedulerRuns())
                return execute(**client, *command);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (!direct)
        return refused(direct.error());
    return execute((*direct)->control(), *command);
}
