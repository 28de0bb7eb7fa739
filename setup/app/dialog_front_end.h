// The installer's front end of dialogs and message boxes, through the ui port.
#pragma once

#include "platform/ui/ui.h"
#include "setup/app/setup_dialogs.h"
#include "setup/flow/front_end.h"

#include <memory>

namespace tarv::setup {

// Answers the flow's FrontEnd calls with windows made through the Ui it is given. The product name
// and default directory are kept here because the dialogs take them as constructor arguments. The
// progress dialog is held as two objects, a STATUSDLGPROC handler and its window, which live
// across many calls between createProgress and destroyProgress.
class DialogFrontEnd final : public FrontEnd {
  public:
    DialogFrontEnd(ui::Ui& ui, std::string currentDirectory, std::string home);
    ~DialogFrontEnd() override;

    void setupInfoRead(const SetupInfo& info) override;
    std::optional<WelcomeAnswer> welcome() override;
    int message(const SetupBox& box) override;
    bool createProgress() override;
    void destroyProgress() override;
    void showProgress(std::string_view firstLine) override;
    void hideProgress() override;
    void setSecondLine(std::string_view text) override;
    void setMeterRange(unsigned total) override;
    void setMeterPosition(unsigned done) override;
    bool cancelConfirmed() override;
    std::optional<std::string> insertDisk(std::string_view diskLabel,
                                          std::string_view sourceDirectory) override;
    void setBusy(bool busy) override;

    // The progress dialog while it exists, for tests that press its Cancel.
    ui::DialogWindow* progressWindow() const { return m_progressWindow.get(); }

  private:
    Hwnd progressHwnd() const;

    // Held by reference, so the Ui must outlive this object; setup's main program declares it
    // first.
    ui::Ui& m_ui;
    std::string m_currentDirectory;
    std::string m_home;
    std::string m_appName;
    std::string m_defDir;
    std::unique_ptr<STATUSDLGPROC> m_progress;
    // Declared after m_progress, so by member order the window goes first, while its handler still
    // exists.
    std::unique_ptr<ui::DialogWindow> m_progressWindow;
};

} // namespace tarv::setup
