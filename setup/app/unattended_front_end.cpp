/*
 * Answers the installation flow with no user present: answers come from m_answers, progress goes
 * to m_out and failures go to m_err. Answers are used up, since m_welcomed lets welcome() answer
 * once and insertDisk() removes each directory it returns. When they run out, std::nullopt reads
 * as a cancel to the flow, so the run ends instead of asking for ever.
 */
#include "setup/app/unattended_front_end.h"

#include "platform/ui/ui.h"
#include "setup/flow/setup_strings.h"

namespace tarv::setup {

namespace {

// One line per box: the line breaks of a box text become spaces.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n')
            c = ' ';
    }
    return text;
}

} // namespace

std::optional<WelcomeAnswer> UnattendedFrontEnd::welcome() {
    if (m_welcomed)
        return std::nullopt;
    m_welcomed = true;
    return m_answers.welcome;
}

int UnattendedFrontEnd::message(const SetupBox& box) {
    switch (box.style & ui::MB_TYPEMASK) {
    case ui::MB_YESNO:
        // Only the cancel question asks Yes or No; no one is there to try again.
        return ui::IDYES;
    case ui::MB_RETRYCANCEL:
        m_err << "setup: " << oneLine(box.text) << "\n";
        // Cancel makes the flow ask its cancel question, which the case above answers with Yes;
        // Retry could repeat the same failure without end.
        return ui::IDCANCEL;
    default:
        break;
    }
    bool success = box.number == IDS_INSTALLED || box.number == IDS_INSTALLED_WITH_GROUP;
    (success ? m_out : m_err) << (success ? "" : "setup: ") << oneLine(box.text) << "\n";
    return ui::IDOK;
}

void UnattendedFrontEnd::showProgress(std::string_view firstLine) {
    m_out << firstLine << "\n";
}

void UnattendedFrontEnd::setSecondLine(std::string_view text) {
    m_out << "  " << text << "\n";
}

std::optional<std::string> UnattendedFrontEnd::insertDisk(std::string_view diskLabel, std::string_view) {
    if (m_answers.disks.empty()) {
        m_err << "setup: Setup needs the following disk: " << diskLabel
              << " (give its directory with --disk)\n";
        return std::nullopt;
    }
    // Copied before pop_front(), which destroys the element that front() refers to.
    std::string next = m_answers.disks.front();
    m_answers.disks.pop_front();
    m_out << "Reading " << diskLabel << " from " << next << "\n";
    return next;
}

} // namespace tarv::setup
