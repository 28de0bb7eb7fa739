// Runs DDE scripts for command 3: requests text from other programs, pokes it into them, sends
// it as commands, puts it on the clipboard or pastes it into the target window. One text, the
// current data, links the commands of a run; each transaction command opens and closes its own
// client instance and conversation. Failures are shown only once the script asks for reports.
#pragma once

#include "platform/dde/dde.h"
#include "platform/ui/ui.h"
#include "recorder/hooks/recorder_command.h"

#include <cstddef>

namespace tarv::rec {

struct DdeCommand;

// A request keeps at most this much of its answer; the current data never holds more than the
// second bound.
inline constexpr std::size_t kDdeRequestLimit = 500;
inline constexpr std::size_t kDdeCurrentDataLimit = 1023;
// A poke or execute is tried this many times in all while it fails.
inline constexpr int kDdeAttempts = 20;

class DdeScriptPlayer final : public DdeScriptRunner {
  public:
    // Both must outlive the player.
    DdeScriptPlayer(dde::ClientFactory& dde, ui::Ui& ui);

    void runScript(std::string_view script, Hwnd targetWnd) override;

  private:
    struct Run;
    void transact(const DdeCommand& command, Run& run);
    void report(const Run& run, const std::string& text, const char* caption = nullptr);

    dde::ClientFactory& m_dde;
    ui::Ui& m_ui;
};

} // namespace tarv::rec
