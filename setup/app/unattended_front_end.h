// The front end of "setup --unattended": the answers the dialogs would ask for come from the
// command line, progress goes out as lines, and a box that reports a failure ends the run.
#pragma once

#include "setup/flow/front_end.h"

#include <deque>
#include <ostream>

namespace tarv::setup {

struct UnattendedAnswers {
    WelcomeAnswer welcome;
    // Tried in order when a file is not found in the source directory.
    std::deque<std::string> disks;
};

class UnattendedFrontEnd final : public FrontEnd {
  public:
    UnattendedFrontEnd(UnattendedAnswers answers, std::ostream& out, std::ostream& err)
        : m_answers(std::move(answers)), m_out(out), m_err(err) {}

    void setupInfoRead(const SetupInfo&) override {}
    // The answers once; asked again, after a box sent the flow back, there is no other.
    std::optional<WelcomeAnswer> welcome() override;
    int message(const SetupBox& box) override;
    bool createProgress() override { return true; }
    void destroyProgress() override {}
    void showProgress(std::string_view firstLine) override;
    void hideProgress() override {}
    void setSecondLine(std::string_view text) override;
    void setMeterRange(unsigned) override {}
    void setMeterPosition(unsigned) override {}
    bool cancelConfirmed() override { return false; }
    std::optional<std::string> insertDisk(std::string_view diskLabel,
                                          std::string_view sourceDirectory) override;
    void setBusy(bool) override {}

  private:
    UnattendedAnswers m_answers;
    std::ostream& m_out;
    std::ostream& m_err;
    bool m_welcomed = false;
};

} // namespace tarv::setup
