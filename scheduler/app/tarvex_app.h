// The scheduler application: one copy at a time, the event file read at start, the main
// event form run modally; the program ends with the form.
#pragma once

#include "platform/core/result.h"
#include "platform/ui/dialog.h"
#include "scheduler/app/app_context.h"
#include "scheduler/dialogs/password_file.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarv {

class EventRunner;
class MacroControl;
class RecorderLink;
namespace ui {
class Printer;
}

struct AppServices {
    RecorderLink* recorder = nullptr;
    EventRunner* runner = nullptr;
    // LoadAll and SaveAll of the event file; their errors carry the text to show.
    std::function<Status()> loadAll;
    std::function<Status()> saveAll;
    std::function<void(Hwnd)> formOpened;
    std::string macroFilePath;
    std::string helpDirectory;
    std::vector<std::string> lockPaths;
    ui::Printer* printer = nullptr;
    MacroControl* macros = nullptr;
    // Where the password is kept; without it no password is read and nothing is guarded.
    std::optional<PasswordSettings> passwordSettings;
    std::function<void(const std::string& title)> eventDeleted;
};

class CTarvexApp {
  public:
    CTarvexApp(AppContext& context, AppServices services);

    // Runs the whole program for the command line (the arguments after the program name).
    // Returns false, as the application's initialisation did, so no message loop follows.
    bool InitInstance(const std::string& commandLine, ui::ShowCommand startShow, std::uintptr_t instance);

    // Set when a second copy found the first one running.
    bool m_bAnotherCopyRunning = false;
    // The password that guards deleting and editing; read once at start.
    PasswordKeeper m_password;

  private:
    AppContext& m_context;
    AppServices m_services;
};

} // namespace tarv
