// tarvex: the scheduler program.
#include "platform/core/data_directory.h"
#include "platform/core/qt/qt_event_loop.h"
#include "platform/core/window_messages.h"
#include "platform/notify/dbus/desktop_notifier.h"
#include "platform/session/session_probe.h"
#include "platform/shell/background_starts.h"
#include "platform/ui/qt/qt_printer.h"
#include "platform/ui/qt/qt_ui.h"
#include "scheduler/app/app_context.h"
#include "scheduler/app/command_line.h"
#include "scheduler/app/dbus/control_client.h"
#include "scheduler/app/dbus/control_server.h"
#include "scheduler/app/environment_settings.h"
#include "scheduler/app/event_form.h"
#include "scheduler/app/recorder_link.h"
#include "scheduler/app/shell_choice.h"
#include "scheduler/app/single_instance.h"
#include "scheduler/app/tarvex_app.h"
#include "scheduler/dialogs/macro_control.h"
#include "scheduler/dialogs/macro_library.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/catch_up.h"
#include "scheduler/engine/event_actions.h"
#include "scheduler/engine/event_control.h"
#include "scheduler/engine/event_file.h"
#include "scheduler/engine/run_reports.h"
#include "scheduler/history/history_store.h"
#include "scheduler/resources/icon.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageLogContext>
#include <QPalette>
#include <QPixmap>
#include <QStyleFactory>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The grey dialog background (192, 192, 192) with black text.
void setGreyPalette(QApplication& app) {
    QPalette palette = app.palette();
    const QColor grey(192, 192, 192);
    palette.setColor(QPalette::Window, grey);
    palette.setColor(QPalette::Button, grey);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    app.setPalette(palette);
}

// Installed: <prefix>/bin/tarvex and <prefix>/share/tarvex/help; in the build tree the help
// pages sit in <build>/share/tarvex/help beside <build>/scheduler/app/tarvex.
std::string helpDirectory() {
    if (const char* dir = std::getenv("TARVEX_HELP_DIR"); dir && *dir)
        return dir;
    QDir programDir(QCoreApplication::applicationDirPath());
    for (const char* relative : {"../share/tarvex/help", "../../share/tarvex/help"}) {
        QString candidate = QDir::cleanPath(programDir.filePath(QString::fromLatin1(relative)));
        if (QFileInfo::exists(candidate + "/index.html"))
            return candidate.toStdString();
    }
    return QDir::cleanPath(programDir.filePath("../share/tarvex/help")).toStdString();
}

class MacroFileSave final : public tarv::MacroFileSaver {
  public:
    explicit MacroFileSave(tarv::RecorderLink& recorder) : m_recorder(recorder) {}
    tarv::Status saveRecordFile(std::uint16_t client, const std::string& path) override {
        return m_recorder.saveRecordFile(client, path);
    }

  private:
    tarv::RecorderLink& m_recorder;
};

constexpr const char* kUsage =
    "Usage: tarvex [-MT<number>] [-iconic]\n"
    "Runs commands and recorded macros at the times you choose; the main event form is its window.\n"
    "\n"
    "  -MT<number>  macro timing value for macros compiled from text (for example -MT250)\n"
    "  -iconic      start with the form minimized\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Events, macros and the log are kept in $TARVEX_DATA_DIR, else $XDG_DATA_HOME/tarvex,\n"
    "else ~/.local/share/tarvex. Only one copy runs at a time: a second start brings the running\n"
    "copy's form forward and ends. tarvex-ctl changes the events from a shell.\n"
    "Without an X display the events still run: on Wayland the form shows, with no display at all\n"
    "it runs unseen. Exit status: 0.\n"
    "More in tarvex(1) and the Help button of the form.\n";

// Qt's platform unless the user chose one: X11 first (the window list and macros need it), then
// a Wayland compositor, and at last none at all, where the events still run without the form.
// Returns whether it set the choice, which the programs the events start must not inherit.
bool choosePlatform() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return false;
    QByteArray platforms;
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        platforms += "xcb;";
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        platforms += "wayland;";
    platforms += "offscreen";
    qputenv("QT_QPA_PLATFORM", platforms);
    return true;
}

// --help and --version answer before anything else, so they work without a display.
bool answeredInformationOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tarvex (Tarvex Plus) %s\n", TARVEX_VERSION);
            return true;
        }
    }
    return false;
}

// A setting from the environment; what was wrong with its text goes to standard error.
std::uint32_t settingValue(const tarv::NumberSetting& setting) {
    if (!setting.complaint.empty())
        std::fprintf(stderr, "tarvex: %s\n", setting.complaint.c_str());
    return setting.value;
}

// The run history; nothing when it cannot be had at all, and the runs go on without it.
std::unique_ptr<tarv::HistoryStore> openHistory() {
    tarv::Result<std::unique_ptr<tarv::HistoryStore>> store =
        tarv::HistoryStore::open(tarv::historyFilePath());
    if (!store) {
        std::fprintf(stderr, "tarvex: no run history: %s\n", store.error().message.c_str());
        return nullptr;
    }
    if (!(*store)->movedAside().empty())
        std::fprintf(stderr,
                     "tarvex: the run history could not be read; it was moved to %s and a new one begun\n",
                     (*store)->movedAside().c_str());
    return std::move(store).value();
}

// TARVEX_NOTIFY=0 turns the desktop notifications off.
std::unique_ptr<tarv::Notifier> makeNotifier() {
    const char* setting = std::getenv("TARVEX_NOTIFY");
    if (setting && std::strcmp(setting, "0") == 0)
        return nullptr;
    return std::make_unique<tarv::DesktopNotifier>();
}

// What the control command reaches through the bus: the form's list, file, password and history.
tarv::ControlHooks formControlHooks(tarv::EventFile& eventFile, tarv::HistoryStore* history) {
    using tarv::theBaseData;
    tarv::ControlHooks hooks;
    hooks.save = [&eventFile] { return eventFile.SaveAll(); };
    hooks.changed = [](const std::string& title) {
        if (theBaseData.m_pMainForm)
            theBaseData.m_pMainForm->eventsChangedElsewhere(title);
    };
    hooks.run = [](tarv::CEvent& event) {
        if (theBaseData.m_pMainForm)
            theBaseData.m_pMainForm->runEvent(event);
    };
    hooks.passwordIsSet = [] {
        return theBaseData.m_pMainForm && theBaseData.m_pMainForm->password() &&
               theBaseData.m_pMainForm->password()->password.isSet();
    };
    hooks.passwordMatches = [](std::string_view typed) {
        return theBaseData.m_pMainForm && theBaseData.m_pMainForm->password() &&
               typed.size() <= tarv::kPasswordMaxLength &&
               theBaseData.m_pMainForm->password()->password.matches(typed);
    };
    hooks.busy = []() -> std::optional<std::string> {
        if (!theBaseData.m_pMainForm)
            return std::string("tarvex is ending");
        return theBaseData.m_pMainForm->busyReason();
    };
    if (history) {
        hooks.catchUp = [history](const std::string& title) { return history->catchUp(title); };
        hooks.setCatchUp = [history](const std::string& title, bool catchUp) {
            return history->setCatchUp(title, catchUp);
        };
        hooks.catchUpTitles = [history] { return history->catchUpTitles(); };
    }
    return hooks;
}

// A second start: asks the copy that runs to bring its form forward. False when none answers.
bool raisedRunningCopy(std::string& why) {
    auto client = tarv::control::ControlClient::connect(std::chrono::seconds(2));
    tarv::Status raised = client ? (*client)->raise() : tarv::Status(client.error());
    if (!raised)
        why = raised.error().message;
    return raised.ok();
}

QtMessageHandler g_qtMessages = nullptr;

// Without XDG_RUNTIME_DIR the program keeps its lock in the data directory: Qt's warning that the
// variable is unset tells its user nothing to act on.
void withoutRuntimeDirectoryWarning(QtMsgType type, const QMessageLogContext& context,
                                    const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    g_qtMessages(type, context, message);
}

} // namespace

int main(int argc, char** argv) {
    if (answeredInformationOption(argc, argv))
        return 0;
    g_qtMessages = qInstallMessageHandler(withoutRuntimeDirectoryWarning);
    const bool platformChosen = choosePlatform();
    QApplication app(argc, argv);
    if (platformChosen)
        qunsetenv("QT_QPA_PLATFORM");
    app.setApplicationName("tarvex");
    // The program ends with the form's Exit and nothing else, whatever windows come and go.
    app.setQuitOnLastWindowClosed(false);
    app.setWindowIcon(QIcon(QPixmap(tarv::res::tarvexIconXpm())));
    if (QStyleFactory::keys().contains("Fusion"))
        app.setStyle(QStyleFactory::create("Fusion"));
    setGreyPalette(app);

    // X11 programs are asked to start as an icon with -iconic; that is the launcher's show
    // command, not an option of the scheduler, so it leaves the command line here.
    tarv::ui::ShowCommand startShow = tarv::ui::ShowCommand::Normal;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "-iconic") == 0) {
            startShow = tarv::ui::ShowCommand::Minimized;
            continue;
        }
        arguments.push_back(argv[i]);
    }

    // The program's root: everything below gets these handed down. The recorder library
    // builds its own ports on the same Qt loop and display.
    tarv::SystemClock clock;
    tarv::QtEventLoop loop;
    tarv::attachMessageLoop(&loop);
    const bool windowsShown = tarv::ui::windowsAreShown();
    tarv::ui::QtUi ui(windowsShown ? tarv::ui::BoxesGo::OnScreen : tarv::ui::BoxesGo::ToStandardError);
    tarv::AppContext context{clock, loop, ui};
    const tarv::SessionFacts session = tarv::probeSession();
    std::unique_ptr<tarv::Shell> shell = tarv::chooseShell(
        session, loop, QGuiApplication::platformName() == QLatin1String("xcb"), windowsShown);
    // Saving says so again when it cannot write; this tells why early, where a user starting
    // from a terminal sees it.
    if (tarv::Result<std::string> data = tarv::ensureDataDirectory(); !data)
        std::fprintf(stderr, "tarvex: %s\n", data.error().message.c_str());

    tarv::TarvhookLink recorder;
    MacroFileSave macroFileSave(recorder);
    tarv::TarvhookMacroLibrary macroLibrary;
    tarv::MacroControl macroControl(
        tarv::theBaseData, macroLibrary, *shell, ui, loop,
        [](const std::string& line) { std::fprintf(stderr, "tarvex: %s\n", line.c_str()); });
    if (tarv::sessionKind(session) == tarv::SessionKind::Wayland)
        macroControl.setRecordingReach(session.x11Display.empty() ? tarv::RecordingReach::Nothing
                                                                  : tarv::RecordingReach::XProgramsOnly);
    macroControl.setStartedWindowWait(
        settingValue(tarv::windowWaitSetting(std::getenv("TARVEX_WINDOW_WAIT"))));
    tarv::EventActions actions(tarv::theBaseData, clock, *shell, macroControl);
    std::unique_ptr<tarv::HistoryStore> history = openHistory();
    std::unique_ptr<tarv::Notifier> notifier = makeNotifier();
    tarv::RunReports runReports(history.get(), notifier.get(), [](const std::string& line) {
        std::fprintf(stderr, "tarvex: %s\n", line.c_str());
    });
    actions.setReports(&runReports);
    const std::string outputDirectory = tarv::dataFilePath("run-output");
    if (!outputDirectory.empty())
        actions.setOutputDirectory(outputDirectory);
    // Said once on standard error and as a notification, as a failed run is.
    actions.setLogFailureReporter([&notifier](const std::string& line) {
        std::fprintf(stderr, "tarvex: %s\n", line.c_str());
        if (notifier)
            notifier->notify({"Tarvex Plus", line});
    });
    tarv::EventFile eventFile(tarv::theBaseData);
    eventFile.setMacroFileSaver(&macroFileSave);

    tarv::AppServices services;
    services.recorder = &recorder;
    services.runner = &actions;
    services.loadAll = [&] { return eventFile.LoadAll(); };
    services.saveAll = [&] { return eventFile.SaveAll(); };
    std::unique_ptr<tarv::EventControl> control;
    std::unique_ptr<tarv::control::ControlServer> controlServer;
    services.formOpened = [&](tarv::Hwnd form) {
        actions.setNotifyWindow(form);
        // Only the copy that holds the lock gets here: the files left are of a copy that ended.
        if (!outputDirectory.empty())
            tarv::removeOutputFiles(outputDirectory);
        if (history && tarv::theBaseData.m_pMainForm)
            tarv::catchUpAtStart(
                tarv::theBaseData, *history, actions,
                [](tarv::CEvent& event) { tarv::theBaseData.m_pMainForm->runEvent(event); }, clock.now());
        control = std::make_unique<tarv::EventControl>(tarv::theBaseData, clock,
                                                       formControlHooks(eventFile, history.get()));
        auto server = tarv::control::ControlServer::start(
            loop, *control,
            [] {
                if (tarv::theBaseData.m_pMainForm)
                    tarv::theBaseData.m_pMainForm->bringForward();
            },
            std::chrono::seconds(5));
        if (server)
            controlServer = std::move(*server);
        else
            std::fprintf(stderr, "tarvex: tarvex-ctl cannot reach this copy: %s\n",
                         server.error().message.c_str());
    };
    services.macroFilePath = eventFile.macroFilePath();
    // A later event of the same title starts without the catch-up choice, as after tarvex-ctl remove.
    if (history)
        services.eventDeleted = [&history](const std::string& title) {
            if (tarv::Status cleared = history->setCatchUp(title, false); !cleared)
                std::fprintf(stderr, "tarvex: %s\n", cleared.error().message.c_str());
        };
    services.helpDirectory = helpDirectory();
    services.lockPaths = tarv::SingleInstanceLock::defaultPaths();
    services.macros = &macroControl;
    tarv::PasswordSettings passwordSettings;
    passwordSettings.directory = tarv::dataDirectoryPath();
    passwordSettings.scrambleKey =
        static_cast<std::uint8_t>(settingValue(tarv::passwordKeySetting(std::getenv("TARVEX_PASSWORD_KEY"))));
    services.passwordSettings = passwordSettings;
    const char* printerSetting = std::getenv("TARVEX_PRINTER");
    tarv::ui::QtPrinter printer(printerSetting ? printerSetting : "");
    services.printer = &printer;

    tarv::CTarvexApp application(context, std::move(services));
    std::string commandLine = tarv::joinCommandLine(static_cast<int>(arguments.size()), arguments.data());
    // The lock's holder may be a copy still starting, its bus name not yet taken, or tarvex-ctl
    // changing the event file for a moment: the start is tried again for a while.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::string why;
    for (;;) {
        application.InitInstance(commandLine, startShow, 0);
        controlServer.reset();
        if (!application.m_bAnotherCopyRunning)
            return 0;
        if (raisedRunningCopy(why)) {
            std::printf("tarvex: already running; its form is brought forward\n");
            return 0;
        }
        if (std::chrono::steady_clock::now() > giveUp)
            break;
        application.m_bAnotherCopyRunning = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::printf("tarvex: already running (it could not be asked to show its form: %s)\n", why.c_str());
    return 0;
}
