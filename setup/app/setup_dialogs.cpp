/*
 * Holds the behaviour of the three dialogs, each as a handler that receives its window in
 * onInitDialog and ignores commands until then. The welcome and insert disk handlers collect what
 * was typed and end their dialog, after which the caller reads the results from the handler. The
 * progress handler stays open instead, is driven from outside step by step, and keeps a confirmed
 * cancel as the disabled state of its Cancel button.
 */
#include "setup/app/setup_dialogs.h"

#include "setup/app/setup_resources.h"
#include "setup/flow/destination_path.h"
#include "setup/flow/setup_strings.h"
#include "setup/meter/meter.h"

namespace tarv::setup {

namespace {

// Both lengths are in bytes, as cutText counts, so text with accents or other long characters
// holds fewer characters.
constexpr std::size_t kNameLength = 255;
constexpr std::size_t kPasswordLength = 63;

constexpr const char* kPasswordCaption = "Tarvex Plus For Windows";
constexpr const char* kNoPasswordText =
    "You have not entered a password. This feature will not be available when running Tarvex Plus. You can "
    "add this feature later by reinstalling. Choose Cancel to enter a password.";
constexpr const char* kPasswordText =
    "You have entered a password. Please write this down and keep in a safe place. You may change the "
    "password when running Tarvex Plus. Choose Cancel to reenter a different password.";

// Keeps OK in step with the field, so that an empty directory cannot be confirmed. Spaces alone
// count as text.
void enableOkForText(ui::DialogWindow& window, int field) {
    window.enable(ui::IDOK, !window.text(field).empty());
}

} // namespace

// On a 1920 by 1080 screen at 0, 0 a 400 by 300 dialog goes to x 760, y 260. One taller than the
// screen gets a negative offset: at height 1200, y is -120 / 3 = -40.
ui::Rect dialogPlacement(const ui::Rect& dialog, const ui::Rect& screen) {
    return {screen.x + (screen.width - dialog.width) / 2, screen.y + (screen.height - dialog.height) / 3,
            dialog.width, dialog.height};
}

void placeDialog(ui::DialogWindow& window, const std::string& appName) {
    window.setCaption(appName);
    ui::Rect place = dialogPlacement(window.frame(), window.screenArea());
    window.moveTo(place.x, place.y);
}

std::string cutText(std::string text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    // text[end] is the first byte to be dropped. If it continues a UTF-8 character, the cut moves
    // back to that character's first byte, so the character goes as a whole: "aé" has 3 bytes, and
    // cut to 2 it becomes "a".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

void WELCOMEDLGPROC::onInitDialog(ui::DialogWindow& window) {
    m_window = &window;
    window.setChecked(IDC_PROGRAM_GROUP, true);
    window.setChecked(IDC_STARTUP_GROUP, true);
    window.setLimit(IDC_DESTINATION, static_cast<int>(kDirectoryLength));
    window.setText(IDC_DESTINATION, m_context.defDir);
    // Needed at the start as well, since the default directory may be empty.
    enableOkForText(window, IDC_DESTINATION);
    placeDialog(window, m_context.appName);
}

void WELCOMEDLGPROC::onCommand(int id, int notifyCode) {
    if (!m_window)
        return;
    // Handled before the test for a click, because changes to the field arrive with other
    // notification codes.
    if (id == IDC_DESTINATION) {
        enableOkForText(*m_window, IDC_DESTINATION);
        return;
    }
    if (notifyCode != ui::kClicked)
        return;
    if (id == ui::IDOK) {
        ok();
    } else if (id == ui::IDCANCEL) {
        readChoices();
        m_window->endDialog(ui::IDCANCEL);
    }
}

void WELCOMEDLGPROC::readChoices() {
    m_answer.programGroup = m_window->isChecked(IDC_PROGRAM_GROUP);
    m_answer.startupGroup = m_window->isChecked(IDC_STARTUP_GROUP);
}

// Reads the fields, has the user confirm the password or its absence, and only then takes the
// destination and closes. Choosing Cancel in the box returns to the open dialog with the typed
// text still there.
void WELCOMEDLGPROC::ok() {
    m_name = cutText(m_window->text(IDC_NAME), kNameLength);
    m_company = cutText(m_window->text(IDC_COMPANY), kNameLength);
    m_answer.password = cutText(m_window->text(IDC_PASSWORD), kPasswordLength);
    ui::MessageBox confirmation;
    confirmation.owner = m_window->hwnd();
    confirmation.caption = kPasswordCaption;
    confirmation.text = m_answer.password.empty() ? kNoPasswordText : kPasswordText;
    confirmation.style =
        ui::MB_OKCANCEL | (m_answer.password.empty() ? ui::MB_ICONSTOP : ui::MB_ICONINFORMATION);
    if (m_ui.messageBox(confirmation) != ui::IDOK)
        return;
    // Cut by bytes here even though the field has a limit, so the length holds whatever unit the
    // field counts in.
    std::string typed = cutText(m_window->text(IDC_DESTINATION), kDirectoryLength);
    // Relative text is resolved against the directory and home that came with the context, so the
    // flow gets the same kind of path as from the command line.
    m_answer.destination = qualifyDirectory(typed, m_context.currentDirectory, m_context.home);
    readChoices();
    m_window->endDialog(ui::IDOK);
}

void INSERTDISKDLGPROC::onInitDialog(ui::DialogWindow& window) {
    m_window = &window;
    placeDialog(window, m_appName);
    // An empty label leaves the text that the dialog already shows.
    if (!m_diskLabel.empty())
        window.setText(IDC_DISK_LABEL, m_diskLabel);
    window.setLimit(IDC_SOURCE, static_cast<int>(kDirectoryLength));
    window.setText(IDC_SOURCE, m_source);
    enableOkForText(window, IDC_SOURCE);
    m_ui.beep();
}

void INSERTDISKDLGPROC::onCommand(int id, int notifyCode) {
    if (!m_window)
        return;
    if (id == IDC_SOURCE) {
        enableOkForText(*m_window, IDC_SOURCE);
        return;
    }
    if (notifyCode != ui::kClicked)
        return;
    if (id == ui::IDOK) {
        // The source changes only on OK; after Cancel sourceDirectory() still gives the directory
        // passed in.
        m_source = cutText(m_window->text(IDC_SOURCE), kDirectoryLength);
        m_window->endDialog(ui::IDOK);
    } else if (id == ui::IDCANCEL) {
        m_window->endDialog(ui::IDCANCEL);
    }
}

void STATUSDLGPROC::onInitDialog(ui::DialogWindow& window) {
    m_window = &window;
    placeDialog(window, m_appName);
}

void STATUSDLGPROC::onCommand(int id, int notifyCode) {
    // Once Cancel is disabled a further click is ignored, so the question is not asked again after
    // a Yes.
    if (!m_window || id != ui::IDCANCEL || notifyCode != ui::kClicked || !m_window->isEnabled(ui::IDCANCEL))
        return;
    ui::MessageBox question;
    question.owner = m_window->hwnd();
    question.caption = std::string(kSetupCaption);
    question.text = std::string(setupString(IDS_CONFIRM_CANCEL));
    question.style = ui::MB_YESNO | ui::MB_ICONQUESTION;
    // Yes does not close the dialog. It disables the button, and the flow learns of it when it
    // next asks cancelConfirmed(); after No the button stays enabled and nothing has changed.
    if (m_ui.messageBox(question) == ui::IDYES)
        m_window->enable(ui::IDCANCEL, false);
}

void STATUSDLGPROC::showFor(std::string_view firstLine) {
    if (!m_window)
        return;
    // Enabling the button also forgets a cancel confirmed earlier, so cancelConfirmed() must be
    // read before the next step is shown.
    m_window->enable(ui::IDCANCEL, true);
    m_window->setText(IDC_STATUS_FIRST, "");
    m_window->setText(IDC_STATUS_SECOND, "");
    // The texts and the meter are reset while the dialog is not yet shown for this step, so
    // nothing of the step before appears in it.
    m_window->sendControlMessage(IDC_METER, meter::MTM_SETPOS, 0, 0);
    m_window->sendControlMessage(IDC_METER, meter::MTM_SETRANGE, 0, 0);
    m_window->setText(IDC_STATUS_FIRST, firstLine);
    m_window->show(ui::ShowCommand::Normal);
}

void STATUSDLGPROC::hide() {
    if (m_window)
        m_window->show(ui::ShowCommand::Hide);
}

void STATUSDLGPROC::setSecondLine(std::string_view text) {
    if (m_window)
        m_window->setText(IDC_STATUS_SECOND, text);
}

void STATUSDLGPROC::setMeterRange(unsigned total) {
    if (m_window)
        m_window->sendControlMessage(IDC_METER, meter::MTM_SETRANGE, total, 0);
}

void STATUSDLGPROC::setMeterPosition(unsigned done) {
    if (m_window)
        m_window->sendControlMessage(IDC_METER, meter::MTM_SETPOS, done, 0);
}

// Without a window there was no button to press, so the answer is false.
bool STATUSDLGPROC::cancelConfirmed() const {
    return m_window && !m_window->isEnabled(ui::IDCANCEL);
}

} // namespace tarv::setup
