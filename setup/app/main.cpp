// setup: the installer of Tarvex Plus, with its dialogs or unattended.
#include "platform/core/data_directory.h"
#include "platform/core/files.h"
#include "platform/dde/dbus/session_bus_client.h"
#include "platform/ui/control_class.h"
#include "platform/ui/qt/qt_ui.h"
#include "setup/app/dialog_front_end.h"
#include "setup/app/meter_loader.h"
#include "setup/app/progman_client.h"
#include "setup/app/progman_group_creator.h"
#include "setup/app/setup_command_line.h"
#include "setup/app/setup_lock.h"
#include "setup/app/unattended_front_end.h"
#include "setup/flow/destination_path.h"
#include "setup/flow/initial_password.h"
#include "setup/flow/install_flow.h"
#include "setup/flow/uninstall.h"

#include <QApplication>
#include <QStyleFactory>

#include <cstdlib>
#include <iostream>
#include <limits.h>
#include <unistd.h>

namespace {

using namespace tarv::setup;

// Base for relative paths on the command line and in the dialogs. getcwd fails when the directory
// was removed or its path does not fit the buffer, and "/" then keeps later paths absolute.
std::string currentDirectory() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
}

// An empty HOME counts as unset, since an empty string would be no usable base for a path.
std::string homeDirectory() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

// The directory of the program file, ending in "/".
std::string programDirectory(const char* argv0) {
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length. Where
    // the link cannot be read, argv0 stands in, and that may be relative.
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string program =
        length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string(argv0);
    return tarv::files::directoryOf(program) + "/";
}

// Gives the first line of the file as the password. No path means an empty password, not an error,
// so an unattended run without a password file goes on.
tarv::Result<std::string> readPassword(const std::string& path) {
    if (path.empty())
        return std::string();
    tarv::Result<std::string> text = tarv::files::readFile(path, 4096);
    if (!text)
        return text.error();
    // Without a newline find gives npos, and substr then takes the whole text.
    std::string password = text->substr(0, text->find('\n'));
    // A file with DOS line ends works too: "secret\r\n" gives "secret".
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    // The welcome dialog cuts a longer password to the same 63. Here nobody would see the cut, so
    // 64 is refused.
    if (password.size() > 63)
        return tarv::Error::withMessage(path + ": the password is longer than 63 characters");
    return password;
}

// Status 3 lets a script tell an installation that lacks only its menu entries from one that did
// not happen.
int exitCodeOf(FlowOutcome outcome) {
    switch (outcome) {
    case FlowOutcome::Installed:
    case FlowOutcome::InstalledWithGroup:
        return 0;
    case FlowOutcome::InstalledWithoutGroup:
        return 3;
    case FlowOutcome::Cancelled:
    case FlowOutcome::Failed:
        break;
    }
    return 1;
}

// What the installation runs on, whichever front end asks the questions.
struct Installer {
    explicit Installer(FlowSettings flowSettings) : settings(std::move(flowSettings)) {}
    // The callback in groups captures this and meter refers to a sibling member, so a copy would
    // still point into the object it came from.
    Installer(const Installer&) = delete;
    Installer& operator=(const Installer&) = delete;

    FlowOutcome run(FrontEnd& frontEnd) {
        InstallFlow flow(frontEnd, system, meter, groups, passwords, settings);
        return flow.run();
    }

    FlowSettings settings;
    InstallSystem system;
    tarv::ui::ControlClasses controlClasses;
    DlopenMeterLibrary meter{controlClasses};
    InitialPasswordStore passwords{tarv::dataDirectoryPath()};
    tarv::dde::dbus::SessionBusClients sessionBus;
    ProgmanGroupCreator groups{tarv::progman::XdgDirectories::fromEnvironment(),
                               [this](const SetupInfo& info, const WelcomeAnswer& answer) {
                                   // Runs when the flow asks for the groups, not at construction.
                                   // By then the welcome answer is known, and with it the place
                                   // where an installed progman would be.
                                   ProgmanStart start{progmanProgram(settings.sourceDirectory, info, answer)};
                                   return connectToProgman(sessionBus, start);
                               }};
};

std::string installationList() {
    std::string data = tarv::dataDirectoryPath();
    return data.empty() ? std::string() : tarv::files::joinPath(data, kInstallationsName);
}

FlowSettings flowSettings(const SetupCommandLine& line, const char* argv0) {
    FlowSettings settings;
    settings.sourceDirectory =
        line.debugSource ? std::string(kDebugSourceDirectory) : programDirectory(argv0);
    settings.systemDirectory = tarv::systemDirectoryPath();
    settings.showMissingSource = line.showMissingSource;
    settings.installationList = installationList();
    return settings;
}

int uninstallFrom(const SetupCommandLine& line, const std::string& cwd, const std::string& home) {
    tarv::progman::XdgDirectories xdg = tarv::progman::XdgDirectories::fromEnvironment();
    std::vector<std::string> places{xdg.applications(),        xdg.desktopDirectories(),
                                    xdg.mergedMenus(),         xdg.autostart(),
                                    tarv::dataDirectoryPath(), tarv::systemDirectoryPath()};
    return uninstall(qualifyDirectory(line.destination, cwd, home), places, std::cout, std::cerr,
                     installationList());
}

int installUnattended(Installer& installer, const SetupCommandLine& line, const std::string& cwd,
                      const std::string& home) {
    // Read before anything else, so that a bad password file ends the run before the flow starts.
    tarv::Result<std::string> password = readPassword(line.passwordFile);
    if (!password) {
        std::cerr << "setup: " << password.error().message << "\n";
        return 1;
    }
    UnattendedAnswers answers;
    answers.welcome.destination = qualifyDirectory(line.destination, cwd, home);
    // Giving --group is what asks for a program group; without it the name stays empty and no
    // group is made.
    answers.welcome.programGroup = line.group.has_value();
    answers.welcome.groupName = line.group.value_or(std::string());
    answers.welcome.startupGroup = line.startup;
    answers.welcome.password = *password;
    answers.disks.assign(line.disks.begin(), line.disks.end());
    // Relative disk directories count from where setup was started, like the destination.
    for (std::string& disk : answers.disks)
        disk = qualifyDirectory(disk, cwd, home);
    UnattendedFrontEnd frontEnd(std::move(answers), std::cout, std::cerr);
    return exitCodeOf(installer.run(frontEnd));
}

int installWithDialogs(Installer& installer, int& argc, char** argv, const std::string& cwd,
                       const std::string& home) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::cerr << "setup: no X display (DISPLAY is empty). Run setup from a desktop session, or install\n"
                     "       without a window: setup --unattended DESTINATION (see setup --help)\n";
        return 1;
    }
    QApplication app(argc, argv);
    app.setApplicationName("setup");
    if (QStyleFactory::keys().contains("Fusion"))
        app.setStyle(QStyleFactory::create("Fusion"));
    tarv::ui::QtUi ui;
    ui.setControlClasses(&installer.controlClasses);
    DialogFrontEnd frontEnd(ui, cwd, home);
    return exitCodeOf(installer.run(frontEnd));
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    tarv::Result<SetupCommandLine> parsed = parseSetupCommandLine(arguments);
    if (!parsed) {
        std::cerr << "setup: " << parsed.error().message << "\n" << kSetupUsage;
        return 2;
    }
    const SetupCommandLine& line = *parsed;
    // Help and version are answered before the lock is taken, so they work while another setup is
    // running.
    if (line.mode == SetupMode::Help) {
        std::cout << kSetupUsage;
        return 0;
    }
    if (line.mode == SetupMode::Version) {
        std::cout << "setup (Tarvex Plus) 1.05\n";
        return 0;
    }
    const std::string cwd = currentDirectory();
    const std::string home = homeDirectory();
    if (line.mode == SetupMode::Uninstall)
        return uninstallFrom(line, cwd, home);

    // A local of main, declared before the installer, so it lives until the installation is over
    // and the installer is destroyed.
    SetupLock lock(SetupLock::defaultPath());
    if (!lock.acquire()) {
        if (line.mode == SetupMode::Unattended)
            std::cerr << "setup: another setup is running\n";
        return 1;
    }
    // Made before the QApplication and the Ui, and so destroyed after them: the Ui holds a pointer
    // to the installer's control classes.
    Installer installer(flowSettings(line, argv[0]));
    if (line.mode == SetupMode::Unattended)
        return installUnattended(installer, line, cwd, home);
    return installWithDialogs(installer, argc, argv, cwd, home);
}
