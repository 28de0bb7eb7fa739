#include "tools/ctl/ctl_command_line.h"

#include "scheduler/engine/frequency.h"

#include <charconv>
#include <map>

namespace tarv::ctl {

const char* const kUsage =
    "Usage: tarvex-ctl add TITLE --command CMD --start \"YYYY-MM-DD HH:MM\" [--frequency F]\n"
    "                      [--macro NAME] [--description TEXT] [--warning] [--disabled] [--catch-up]\n"
    "       tarvex-ctl list [--json]\n"
    "       tarvex-ctl show TITLE [--json]\n"
    "       tarvex-ctl remove TITLE [--password-file FILE]\n"
    "       tarvex-ctl enable TITLE | disable TITLE | run TITLE\n"
    "       tarvex-ctl next TITLE [--count N]\n"
    "       tarvex-ctl history [TITLE] [--failed] [--limit N] [--json]\n"
    "\n"
    "Controls the events of tarvex: through the running tarvex on the session bus, whose form shows\n"
    "every change at once, or, when none runs, in the event file under the data directory's lock.\n"
    "Each change is checked as the form's Save Event and Delete Event check it.\n"
    "\n"
    "  F is one of Once, Hourly, Daily, Weekdays, Weekends, Weekly, Bi-Weekly, Monthly, Yearly\n"
    "  (any case; Once when not given). The start is on the 24-hour clock, local time.\n"
    "  --catch-up     run once at start when the event came due while no tarvex ran\n"
    "  --json         print JSON: an array of events for list, one event for show, an array of\n"
    "                 runs for history\n"
    "  --failed       history: only runs that failed or ended with a status other than 0\n"
    "  --limit N      history: the newest N runs only (1 to 10000)\n"
    "  --count N      the next N runs (1 to 10000; 1 when not given)\n"
    "  --password-file FILE  the password that guards Delete Event, from the first line of FILE;\n"
    "                 without it a password that is needed is read from standard input\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "Exit status: 0 done, 1 the scheduler refused (the reason on standard error), 2 wrong usage.\n"
    "More in tarvex-ctl(1).\n";

namespace {

struct OptionSpec {
    bool takesValue;
};

Error usage(std::string message) {
    return Error::withMessage(std::move(message));
}

// The options each action takes; a valued option has its value next or after "=".
const std::map<Action, std::map<std::string_view, OptionSpec>>& optionsOf() {
    static const std::map<Action, std::map<std::string_view, OptionSpec>> options = {
        {Action::Add,
         {{"--command", {true}},
          {"--start", {true}},
          {"--frequency", {true}},
          {"--macro", {true}},
          {"--description", {true}},
          {"--warning", {false}},
          {"--disabled", {false}},
          {"--catch-up", {false}}}},
        {Action::List, {{"--json", {false}}}},
        {Action::Show, {{"--json", {false}}}},
        {Action::Remove, {{"--password-file", {true}}}},
        {Action::Enable, {}},
        {Action::Disable, {}},
        {Action::Run, {}},
        {Action::Next, {{"--count", {true}}}},
    };
    return options;
}

std::optional<Action> actionNamed(std::string_view name) {
    static const std::map<std::string_view, Action> actions = {
        {"add", Action::Add},       {"list", Action::List},     {"show", Action::Show},
        {"remove", Action::Remove}, {"enable", Action::Enable}, {"disable", Action::Disable},
        {"run", Action::Run},       {"next", Action::Next},     {"history", Action::History},
    };
    auto found = actions.find(name);
    if (found == actions.end())
        return std::nullopt;
    return found->second;
}

} // namespace

Result<Command> parseCommandLine(const std::vector<std::string_view>& arguments) {
    Command command;
    if (arguments.empty())
        return usage("no command given");
    if (arguments.front() == "--help")
        return command;
    if (arguments.front() == "--version") {
        command.action = Action::Version;
        return command;
    }
    std::optional<Action> action = actionNamed(arguments.front());
    if (!action)
        return usage("unknown command \"" + std::string(arguments.front()) + "\"");
    command.action = *action;
    if (command.action == Action::History) {
        command.historyArguments.assign(arguments.begin() + 1, arguments.end());
        return command;
    }

    const auto& allowed = optionsOf().at(command.action);
    std::map<std::string_view, std::string> given;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        if (optionsEnded || !argument.starts_with("--")) {
            operands.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string_view name = argument;
        std::optional<std::string_view> value;
        if (std::size_t equals = argument.find('='); equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        if (name == "--help") {
            command = Command{};
            return command;
        }
        auto option = allowed.find(name);
        if (option == allowed.end())
            return usage(std::string(arguments.front()) + " has no option " + std::string(name));
        if (given.count(name))
            return usage(std::string(name) + " is given twice");
        if (!option->second.takesValue) {
            if (value)
                return usage(std::string(name) + " takes no value");
            given[name] = "";
            continue;
        }
        if (!value) {
            if (i + 1 >= arguments.size())
                return usage(std::string(name) + " needs a value");
            value = arguments[++i];
        }
        given[name] = std::string(*value);
    }

    const bool needsTitle = command.action != Action::List;
    if (needsTitle && operands.empty())
        return usage(std::string(arguments.front()) + " needs the event's TITLE");
    if (operands.size() > (needsTitle ? 1u : 0u))
        return usage("unexpected argument \"" + operands[needsTitle ? 1 : 0] + "\"");
    if (needsTitle)
        command.title = operands.front();
    command.json = given.count("--json") > 0;
    if (given.count("--password-file"))
        command.passwordFile = given["--password-file"];

    if (command.action == Action::Next && given.count("--count")) {
        const std::string& text = given["--count"];
        std::uint32_t count = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
        if (ec != std::errc() || end != text.data() + text.size() || count < 1 || count > kMostCount)
            return usage("--count must be a number from 1 to " + std::to_string(kMostCount));
        command.count = count;
    }

    if (command.action == Action::Add) {
        for (std::string_view required : {"--command", "--start"}) {
            if (!given.count(required))
                return usage("add needs " + std::string(required));
        }
        AddRequest& add = command.add;
        add.title = command.title;
        add.command = given["--command"];
        add.start = given["--start"];
        if (!parseTypedStart(add.start))
            return usage("--start must be \"YYYY-MM-DD HH:MM\", not \"" + add.start + "\"");
        if (given.count("--frequency")) {
            add.frequency = given["--frequency"];
            if (!frequencyCode(add.frequency))
                return usage("--frequency must be one of Once, Hourly, Daily, Weekdays, Weekends, Weekly, "
                             "Bi-Weekly, Monthly, Yearly, not \"" +
                             add.frequency + "\"");
        }
        add.macro = given.count("--macro") ? given["--macro"] : "";
        add.description = given.count("--description") ? given["--description"] : "";
        add.warning = given.count("--warning") > 0;
        add.disabled = given.count("--disabled") > 0;
        add.catchUp = given.count("--catch-up") > 0;
    }
    return command;
}

} // namespace tarv::ctl
