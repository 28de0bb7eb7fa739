/*
 * Carries out the setup program's user interface through the Ui object: modal questions, message
 * boxes and one modeless progress window. The names read from the setup information are stored
 * first and passed to each dialog handler as it is built, so setupInfoRead() has to come before
 * the dialogs that show them. The progress handler and its window live from createProgress() to
 * destroyProgress(); outside that span the progress calls do nothing.
 */
#include "setup/app/dialog_front_end.h"

#include "setup/app/setup_resources.h"
#include "setup/flow/destination_path.h"

namespace tarv::setup {

DialogFrontEnd::DialogFrontEnd(ui::Ui& ui, std::string currentDirectory, std::string home)
    : m_ui(ui), m_currentDirectory(std::move(currentDirectory)), m_home(std::move(home)) {}

DialogFrontEnd::~DialogFrontEnd() {
    destroyProgress();
}

void DialogFrontEnd::setupInfoRead(const SetupInfo& info) {
    m_appName = info.application.appName;
    m_defDir = info.application.defDir;
}

std::optional<WelcomeAnswer> DialogFrontEnd::welcome() {
    // The handler is declared before the window that uses it, so it is destroyed after it.
    WELCOMEDLGPROC handler(m_ui, {m_appName, m_defDir, m_currentDirectory, m_home});
    std::unique_ptr<ui::DialogWindow> window = m_ui.createDialog(welcomeTemplate(), handler, 0);
    if (!window)
        return std::nullopt;
    // A cancelled dialog and a window that could not be created both give an empty result, so the
    // caller cannot tell them apart.
    if (m_ui.runModal(*window) != ui::IDOK)
        return std::nullopt;
    return handler.answer();
}

// Gives 0 while there is no progress window, which leaves a box or dialog without an owner.
Hwnd DialogFrontEnd::progressHwnd() const {
    return m_progressWindow ? m_progressWindow->hwnd() : Hwnd{0};
}

int DialogFrontEnd::message(const SetupBox& box) {
    ui::MessageBox messageBox;
    messageBox.owner = box.owner == BoxOwner::Progress ? progressHwnd() : Hwnd{0};
    messageBox.text = box.text;
    messageBox.caption = box.caption;
    messageBox.style = box.style;
    return m_ui.messageBox(messageBox);
}

bool DialogFrontEnd::createProgress() {
    m_progress = std::make_unique<STATUSDLGPROC>(m_ui, m_appName);
    m_progressWindow = m_ui.createDialog(statusTemplate(), *m_progress, 0);
    if (!m_progressWindow) {
        // Drops the handler again, so that m_progress alone tells the other methods whether a
        // progress window exists.
        m_progress.reset();
        return false;
    }
    return true;
}

void DialogFrontEnd::destroyProgress() {
    // The window goes first because it was created with a reference to the handler.
    m_progressWindow.reset();
    m_progress.reset();
}

void DialogFrontEnd::showProgress(std::string_view firstLine) {
    if (m_progress)
        m_progress->showFor(firstLine);
}

void DialogFrontEnd::hideProgress() {
    if (m_progress)
        m_progress->hide();
}

void DialogFrontEnd::setSecondLine(std::string_view text) {
    if (m_progress)
        m_progress->setSecondLine(text);
}

void DialogFrontEnd::setMeterRange(unsigned total) {
    if (m_progress)
        m_progress->setMeterRange(total);
}

void DialogFrontEnd::setMeterPosition(unsigned done) {
    if (m_progress)
        m_progress->setMeterPosition(done);
}

bool DialogFrontEnd::cancelConfirmed() {
    // Waiting events are handled before the flag is read, so a click on Cancel made during copying
    // is noticed here. This happens even without a progress window, when the answer is false.
    m_ui.processEvents();
    return m_progress && m_progress->cancelConfirmed();
}

std::optional<std::string> DialogFrontEnd::insertDisk(std::string_view diskLabel,
                                                      std::string_view sourceDirectory) {
    INSERTDISKDLGPROC handler(m_ui, m_appName, std::string(diskLabel), std::string(sourceDirectory));
    std::unique_ptr<ui::DialogWindow> window =
        m_ui.createDialog(insertDiskTemplate(), handler, progressHwnd());
    if (!window || m_ui.runModal(*window) != ui::IDOK)
        return std::nullopt;
    // A relative entry is resolved against the directory given at construction, not the process's
    // directory at this moment.
    return qualifyDirectory(handler.sourceDirectory(), m_currentDirectory, m_home);
}

void DialogFrontEnd::setBusy(bool busy) {
    m_ui.setBusyCursor(busy);
}

} // namespace tarv::setup
