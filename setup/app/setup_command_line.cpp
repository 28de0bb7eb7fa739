/*
 * Turns the program's arguments into a SetupCommandLine, or into an error with a text about the
 * bad argument. An argument that is exactly a mode name sends the whole line to the strict parser,
 * which reads option by option; without one, just the dialogs' two switches are looked for. The
 * strict parser collects the values first and checks their combination once at the end, so
 * "--group X --unattended D" and the reverse order give the same result. Nothing here looks at the
 * file system: directories and files are passed on as typed.
 */
#include "setup/app/setup_command_line.h"

namespace tarv::setup {

const char* const kSetupUsage =
    "Usage: setup [-msg] [-debug]\n"
    "       setup --unattended DESTINATION [--group NAME] [--startup] [--password-file FILE]\n"
    "             [--disk DIRECTORY]... [-msg]\n"
    "       setup --uninstall DESTINATION\n"
    "\n"
    "Installs Tarvex Plus from the distribution directory that holds this program.\n"
    "\n"
    "  -msg                  say which source file is missing before asking for its disk\n"
    "  -debug                read the distribution from /media/floppy1/\n"
    "  --unattended DEST     install into DEST without a window, progress as lines\n"
    "  --group NAME          with --unattended: add a menu group NAME with the programs\n"
    "  --startup             with --unattended: start the first program at login\n"
    "  --password-file FILE  with --unattended: the initial password, the first line of FILE\n"
    "  --disk DIRECTORY      with --unattended: where the next disk is (repeatable)\n"
    "  --uninstall DEST      remove what setup installed into DEST, and its menu entries\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 installed (or removed), 1 not installed, 2 bad command line,\n"
    "3 installed but the menu entries could not be added.\n";

namespace {

Error usageError(const std::string& text) {
    return Error::withMessage(text);
}

// Compares whole arguments, so "--unattended=/opt/x" is no mode; parseSetupCommandLine then
// refuses it as an unknown option.
bool namesOurMode(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--unattended" || argument == "--uninstall" || argument == "--help" ||
            argument == "--version")
            return true;
    }
    return false;
}

// The dialogs' switches count wherever their text occurs, as they always have.
SetupCommandLine dialogSwitches(const std::vector<std::string>& arguments) {
    SetupCommandLine line;
    // Joined with a space after each argument, so that a switch cannot arise across two of them:
    // "-de" and "bug" become "-de bug " and do not match. "-msg-debug" in one argument sets both.
    std::string whole;
    for (const std::string& argument : arguments)
        whole += argument + " ";
    line.showMissingSource = whole.find("-msg") != std::string::npos;
    line.debugSource = whole.find("-debug") != std::string::npos;
    return line;
}

// The options of our modes that only go with a mode, checked once all are read.
Status checkOptionsFitTheMode(const SetupCommandLine& line) {
    // An empty string or list means "not given" here, because parseOurModes refuses empty values
    // before they are stored.
    if (line.mode == SetupMode::Uninstall &&
        (line.group || line.startup || !line.passwordFile.empty() || !line.disks.empty()))
        return usageError("--uninstall takes only a DESTINATION");
    // Reached with the mode still Dialogs when a mode name was consumed as a value: in "--group
    // --unattended" the group is called "--unattended" and no mode is left.
    if (line.mode != SetupMode::Unattended && line.mode != SetupMode::Uninstall)
        return usageError("--group, --startup, --password-file and --disk go with --unattended");
    return {};
}

Result<SetupCommandLine> parseOurModes(const std::vector<std::string>& arguments) {
    SetupCommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Takes the next argument and moves i onto it, so the loop does not read it again as an
        // option. Nothing when the option is the last argument. A leading "-" is not looked at:
        // "--group --startup" makes "--startup" the name.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        // Help and version end the reading at once, without the final check. "--help --bogus"
        // therefore shows the help, while "--bogus --help" fails at its first argument.
        if (argument == "--help") {
            line.mode = SetupMode::Help;
            return line;
        }
        if (argument == "--version") {
            line.mode = SetupMode::Version;
            return line;
        }
        if (argument == "--unattended" || argument == "--uninstall") {
            // Dialogs serves as "no mode yet", so giving the same mode twice is refused as well.
            if (line.mode != SetupMode::Dialogs)
                return usageError("--unattended and --uninstall exclude each other");
            line.mode = argument == "--unattended" ? SetupMode::Unattended : SetupMode::Uninstall;
            // value() changes i, but argument still refers to the option itself, which the
            // comparison before and the error text after rely on.
            std::optional<std::string> destination = value();
            if (!destination || destination->empty())
                return usageError(argument + " needs a DESTINATION directory");
            line.destination = *destination;
        } else if (argument == "--group" || argument == "--password-file" || argument == "--disk") {
            std::optional<std::string> given = value();
            if (!given || given->empty())
                return usageError(argument + " needs a value");
            if (argument == "--group")
                line.group = *given;
            else if (argument == "--password-file")
                line.passwordFile = *given;
            else
                line.disks.push_back(*given);
        } else if (argument == "--startup") {
            line.startup = true;
        } else if (argument == "-msg") {
            line.showMissingSource = true;
        } else {
            // "-debug" ends up here too: together with one of our modes it is an unknown argument.
            return usageError("unknown argument: " + argument);
        }
    }
    if (Status fits = checkOptionsFitTheMode(line); !fits)
        return fits.error();
    return line;
}

} // namespace

Result<SetupCommandLine> parseSetupCommandLine(const std::vector<std::string>& arguments) {
    if (namesOurMode(arguments))
        return parseOurModes(arguments);
    // A mistyped option ("--unatended") would otherwise open the dialogs as if none were given.
    for (const std::string& argument : arguments) {
        // The test is as loose as dialogSwitches: "--debugger" passes because it contains
        // "-debug". Arguments without a leading "-" are let through and have no effect unless they
        // contain a switch.
        if (argument.starts_with("-") && argument.find("-msg") == std::string::npos &&
            argument.find("-debug") == std::string::npos)
            return usageError("unknown option: " + argument);
    }
    return dialogSwitches(arguments);
}

} // namespace tarv::setup
