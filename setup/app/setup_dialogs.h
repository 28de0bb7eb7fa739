// The installer's three dialogs: welcome (200), insert disk (201) and progress (202).
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/ui.h"
#include "setup/flow/front_end.h"

#include <climits>
#include <memory>
#include <string>

namespace tarv::setup {

// Centred across the screen, a third of the free height down; both divisions round toward
// zero. The size stays.
ui::Rect dialogPlacement(const ui::Rect& dialog, const ui::Rect& screen);
// The caption becomes the product's name and the dialog moves to its placement.
void placeDialog(ui::DialogWindow& window, const std::string& appName);

// The text cut to at most maxBytes, never through a character.
std::string cutText(std::string text, std::size_t maxBytes);

// The destination and source directory fields take a path as long as Linux allows: a
// distribution unpacked a few levels deep is already longer than a DOS path.
inline constexpr std::size_t kDirectoryLength = PATH_MAX - 1;

struct WelcomeContext {
    std::string appName;
    std::string defDir;
    std::string currentDirectory;
    std::string home;
};

class WELCOMEDLGPROC final : public ui::DialogHandler {
  public:
    WELCOMEDLGPROC(ui::Ui& ui, WelcomeContext context) : m_ui(ui), m_context(std::move(context)) {}

    void onInitDialog(ui::DialogWindow& window) override;
    void onCommand(int id, int notifyCode) override;

    // What OK or Cancel read; the destination only after OK.
    const WelcomeAnswer& answer() const { return m_answer; }
    const std::string& name() const { return m_name; }
    const std::string& company() const { return m_company; }

  private:
    void ok();
    void readChoices();

    ui::Ui& m_ui;
    WelcomeContext m_context;
    ui::DialogWindow* m_window = nullptr;
    WelcomeAnswer m_answer;
    std::string m_name;
    std::string m_company;
};

class INSERTDISKDLGPROC final : public ui::DialogHandler {
  public:
    INSERTDISKDLGPROC(ui::Ui& ui, std::string appName, std::string diskLabel, std::string sourceDirectory)
        : m_ui(ui), m_appName(std::move(appName)), m_diskLabel(std::move(diskLabel)),
          m_source(std::move(sourceDirectory)) {}

    void onInitDialog(ui::DialogWindow& window) override;
    void onCommand(int id, int notifyCode) override;

    // The directory typed, after OK.
    const std::string& sourceDirectory() const { return m_source; }

  private:
    ui::Ui& m_ui;
    std::string m_appName;
    std::string m_diskLabel;
    std::string m_source;
    ui::DialogWindow* m_window = nullptr;
};

class STATUSDLGPROC final : public ui::DialogHandler {
  public:
    STATUSDLGPROC(ui::Ui& ui, std::string appName) : m_ui(ui), m_appName(std::move(appName)) {}

    void onInitDialog(ui::DialogWindow& window) override;
    void onCommand(int id, int notifyCode) override;

    // Shows the dialog afresh for a step.
    void showFor(std::string_view firstLine);
    void hide();
    void setSecondLine(std::string_view text);
    void setMeterRange(unsigned total);
    void setMeterPosition(unsigned done);
    // The user answered Yes to the cancel question: the Cancel button is disabled.
    bool cancelConfirmed() const;
    ui::DialogWindow* window() const { return m_window; }

  private:
    ui::Ui& m_ui;
    std::string m_appName;
    ui::DialogWindow* m_window = nullptr;
};

} // namespace tarv::setup
