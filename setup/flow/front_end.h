// What the installation flow asks of its front end: the dialogs, or the unattended
// command line that answers in their place. One flow, two front ends.
#pragma once

#include "setup/inf/setup_info.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarv::setup {

struct WelcomeAnswer {
    // Fully qualified.
    std::string destination;
    bool programGroup = false;
    bool startupGroup = false;
    std::string password;
    // Replaces the information file's group name when not empty.
    std::string groupName;
};

// Which window a box belongs to.
enum class BoxOwner { None, Progress };

struct SetupBox {
    // The string number, 0 for a box that is not from the table.
    int number = 0;
    std::string text;
    std::string caption;
    unsigned style = 0; // ui::MB_* flags
    BoxOwner owner = BoxOwner::None;
};

class FrontEnd {
  public:
    virtual ~FrontEnd();

    // The information file has been read; the dialogs take their captions and defaults from it.
    virtual void setupInfoRead(const SetupInfo& info) = 0;
    // Nothing when the user cancels.
    virtual std::optional<WelcomeAnswer> welcome() = 0;
    // Returns the button chosen (ui::IDOK ... ui::IDNO).
    virtual int message(const SetupBox& box) = 0;

    // The progress dialog lives from before the first welcome to the end of copying.
    virtual bool createProgress() = 0;
    virtual void destroyProgress() = 0;
    // Shows it for a step: Cancel enabled, second line empty, meter at 0 of 0.
    virtual void showProgress(std::string_view firstLine) = 0;
    virtual void hideProgress() = 0;
    virtual void setSecondLine(std::string_view text) = 0;
    virtual void setMeterRange(unsigned total) = 0;
    virtual void setMeterPosition(unsigned done) = 0;
    // Lets waiting window messages be handled first; true once the user has confirmed
    // cancelling in the progress dialog.
    virtual bool cancelConfirmed() = 0;

    // Asks for the directory that holds the disk; nothing when the user cancels.
    virtual std::optional<std::string> insertDisk(std::string_view diskLabel,
                                                  std::string_view sourceDirectory) = 0;
    virtual void setBusy(bool busy) = 0;
};

} // namespace tarv::setup
