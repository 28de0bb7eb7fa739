/*
 * Runs a modal dialog over the shared macro list in m_services.data and passes recording and
 * playback on to MacroControl. The list control carries indices into m_macros as item data, so
 * SelectedMacro can map a selection to its entry, and FillMacroList has to run again after a macro
 * is added or removed. Recording hides both windows and blocks in a nested modal dialog, while
 * OnPlay returns without waiting for the playback, which is finished by its callback or by
 * handleMessage. Editing and deleting pass the password guard first.
 */
#include "scheduler/dialogs/macro_recorder_dlg.h"

#include "scheduler/dialogs/edit_macro_dlg.h"
#include "scheduler/dialogs/end_recording_dlg.h"
#include "scheduler/dialogs/macro_control.h"
#include "scheduler/dialogs/password_dlg.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/macro_flags.h"
#include "scheduler/resources/macro_dialogs.h"
#include "scheduler/resources/macro_ids.h"
#include "scheduler/resources/strings.h"

namespace tarv {

using namespace res;

namespace {

// Keeps the low 16 bits, which undoes storedNumber: a slot of -2 gives 65534 again.
std::uint16_t macroNumber(const CMacro& macro) {
    return static_cast<std::uint16_t>(macro.m_nSlot & 0xFFFF);
}

// The library's numbers are 16-bit; the list keeps them sign-extended.
std::int32_t storedNumber(std::uint16_t number) {
    // 40000 is stored as -25536, and macroNumber turns that back into 40000.
    return static_cast<std::int16_t>(number);
}

} // namespace

CMacroRecorderDlg::CMacroRecorderDlg(MacroDialogServices services, ui::DialogWindow& parent,
                                     std::string macroName)
    : m_strMacroName(std::move(macroName)), m_services(std::move(services)), m_parent(parent) {}

CMacroRecorderDlg::~CMacroRecorderDlg() {
    // The waiting play's callback captures this, so it must be cancelled before the dialog goes;
    // cancelling does not call it.
    if (m_playWait)
        m_services.control.cancelSteppedAside(m_playWait);
    // Cleared before the window is destroyed, so that a command or notification arriving during
    // destruction finds no window to work on.
    m_pWnd = nullptr;
    m_window.reset();
}

int CMacroRecorderDlg::DoModal() {
    m_window = m_services.ui.createDialog(macroRecorderTemplate(), *this, m_parent.hwnd());
    // A dialog that could not be created looks to the caller like one that was closed without
    // assigning.
    if (!m_window)
        return ui::IDCANCEL;
    return m_services.ui.runModal(*m_window);
}

int CMacroRecorderDlg::MessageBox(std::string_view text, unsigned style) {
    return ui::messageBox(m_services.ui, m_pWnd->hwnd(), text, kAppTitle.data(), style);
}

void CMacroRecorderDlg::UpdateData(ui::Exchange direction) {
    ui::FieldExchange dx(m_services.ui, *m_pWnd, direction, std::string(kAppTitle));
    dx.text(IDC_MACRO_COMMENT, m_strComment, 0);
}

void CMacroRecorderDlg::onInitDialog(ui::DialogWindow& window) {
    m_pWnd = &window;
    UpdateData(ui::Exchange::Load);
    window.centerOverOwner();
    FillMacroList(true);
    // FillMacroList has already selected the first macro; a name that is empty or no longer in the
    // list leaves that selection standing.
    if (!m_strMacroName.empty()) {
        int found = window.findItem(IDC_MACRO_LIST, m_strMacroName, ui::CaseSensitivity::Insensitive);
        if (found >= 0)
            window.setCurrentIndex(IDC_MACRO_LIST, found);
    }
    ShowSelectedComment();
    window.keepOnScreen();
    window.setFocus(IDC_MACRO_LIST);
}

void CMacroRecorderDlg::FillMacroList(bool selectFirst) {
    m_pWnd->clearItems(IDC_MACRO_LIST);
    const auto& macros = m_services.data.m_macros;
    for (std::size_t i = 0; i < macros.size(); ++i) {
        // The item data ties the item to its place in m_macros, whatever position the control
        // gives it. Positions in the control are therefore never used as indices into m_macros.
        int added = m_pWnd->addItem(IDC_MACRO_LIST, macros[i]->m_strName, static_cast<std::intptr_t>(i));
        if (selectFirst && i == 0)
            m_pWnd->setCurrentIndex(IDC_MACRO_LIST, added);
    }
}

// The pointer returned is owned by m_macros and is good only until that entry is removed. The
// index is written only on success.
CMacro* CMacroRecorderDlg::SelectedMacro(std::size_t* index) const {
    int selected = m_pWnd->currentIndex(IDC_MACRO_LIST);
    if (selected < 0)
        return nullptr;
    // A negative item value becomes a huge size_t here, so the one comparison below rejects it
    // along with indices that are too large.
    auto entry = static_cast<std::size_t>(m_pWnd->itemData(IDC_MACRO_LIST, selected));
    if (entry >= m_services.data.m_macros.size())
        return nullptr;
    if (index)
        *index = entry;
    return m_services.data.m_macros[entry].get();
}

void CMacroRecorderDlg::onCommand(int id, int notifyCode) {
    // Covers commands that come before onInitDialog, after endDialog or while the destructor runs.
    if (!m_pWnd || m_pWnd->isEnded())
        return;
    if (id == IDC_MACRO_LIST) {
        if (notifyCode == ui::kSelectionChanged)
            OnSelectionChange();
        return;
    }
    if (notifyCode != ui::kClicked)
        return;
    switch (id) {
    case IDC_MACRO_NEW:
        OnNew();
        break;
    case IDC_MACRO_RECORD:
        OnRecord();
        break;
    case IDC_MACRO_PLAY:
        OnPlay();
        break;
    case IDC_MACRO_EDIT:
        OnEdit();
        break;
    case IDC_MACRO_DELETE:
        OnDelete();
        break;
    case IDC_MACRO_ASSIGN:
        OnAssign();
        break;
    case ui::IDCANCEL:
        m_pWnd->endDialog(ui::IDCANCEL);
        break;
    default:
        break;
    }
}

// With nothing selected the comment is left alone, whereas ShowSelectedComment would empty it.
void CMacroRecorderDlg::OnSelectionChange() {
    if (CMacro* macro = SelectedMacro()) {
        m_strComment = macro->m_strComment;
        m_pWnd->setText(IDC_MACRO_COMMENT, m_strComment);
    }
}

// Where the dialog itself chooses the macro (opening, Delete), the comment shown is that macro's:
// a name beside another macro's comment would be saved with it on the next Record.
void CMacroRecorderDlg::ShowSelectedComment() {
    CMacro* macro = SelectedMacro();
    m_strComment = macro ? macro->m_strComment : std::string();
    m_pWnd->setText(IDC_MACRO_COMMENT, m_strComment);
}

// No macro is created here; OnRecord makes the entry once a name has been given and the recording
// is to go ahead.
void CMacroRecorderDlg::OnNew() {
    m_pWnd->setCurrentIndex(IDC_MACRO_LIST, -1);
    m_strComment.clear();
    m_pWnd->setText(IDC_MACRO_COMMENT, m_strComment);
    m_pWnd->setFocus(IDC_MACRO_LIST);
}

void CMacroRecorderDlg::OnRecord() {
    UpdateData(ui::Exchange::Save);
    const std::string name = m_pWnd->text(IDC_MACRO_LIST);
    // The name was read through the clipboard once; it is left there, as the form leaves a title.
    m_services.ui.setClipboardText(name);
    if (name.empty()) {
        MessageBox("Enter a macro name.", ui::MB_OK);
        return;
    }

    // entry points either into m_macros or at the object held by created. A new macro stays out of
    // the list until its recording is over, so the early returns below simply discard it.
    CMacro* entry = nullptr;
    std::unique_ptr<CMacro> created;
    int found = m_pWnd->findItem(IDC_MACRO_LIST, name, ui::CaseSensitivity::Insensitive);
    if (found < 0) {
        created = std::make_unique<CMacro>();
        entry = created.get();
    } else {
        // No and Cancel both leave the existing macro as it was.
        if (MessageBox("This macro already exists. Overwrite?", ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION) !=
            ui::IDYES)
            return;
        // found is a position in the control, so it is translated through the item data before it
        // indexes m_macros.
        auto index = static_cast<std::size_t>(m_pWnd->itemData(IDC_MACRO_LIST, found));
        if (index >= m_services.data.m_macros.size())
            return;
        entry = m_services.data.m_macros[index].get();
    }
    // Asked before the entry is changed or a window hidden, so a refusal leaves nothing to undo.
    if (!SayWhatRecordingSees())
        return;
    // The search ignored letter case, so overwriting "Copy" after typing "copy" also renames the
    // entry to "copy". PlayMacroByName, which minds the case, then finds it only under the new
    // spelling.
    entry->m_strName = name;

    m_pWnd->show(ui::ShowCommand::Hide);
    m_parent.show(ui::ShowCommand::Hide);
    const std::uint16_t recording = m_services.control.startRecording(macroNumber(*entry), m_pWnd->hwnd());
    CEndRecordingDlg endRecording(m_services.ui, m_services.control);
    // Points at a local object, and handleMessage uses it to close that dialog when the recording
    // ends by itself. It is valid only while the nested DoModal runs and must be cleared straight
    // after.
    m_pEndRecording = &endRecording;
    endRecording.DoModal();
    m_pEndRecording = nullptr;
    m_parent.show(ui::ShowCommand::Normal);
    m_pWnd->show(ui::ShowCommand::Normal);

    // A refused start records nothing: a macro recorded before keeps its number and data
    // rather than being cut off from them.
    if (recording != 0 || created)
        entry->m_nSlot = storedNumber(recording);
    entry->m_strComment = m_strComment;
    // The move hands over ownership without moving the object, but entry is not used after this
    // point.
    if (created)
        m_services.data.addMacro(std::move(created));

    // Rebuilt without a default selection, since the macro just recorded is looked up and selected
    // next.
    FillMacroList(false);
    int index = m_pWnd->findItem(IDC_MACRO_LIST, name, ui::CaseSensitivity::Insensitive);
    if (index >= 0)
        m_pWnd->setCurrentIndex(IDC_MACRO_LIST, index);
    // Set even when the recording was refused, because the name and comment have been written to
    // the entry by then.
    m_services.data.m_bModified = 1;
}

// A Wayland session lets a recording see X programs only, or nothing: the user hears it before
// the session's first recording, and at every Record where nothing could be recorded; then no
// End Recording window opens for a recording that cannot start.
bool CMacroRecorderDlg::SayWhatRecordingSees() {
    switch (m_services.control.recordingReach()) {
    case RecordingReach::Everything:
        return true;
    case RecordingReach::XProgramsOnly:
        // The call itself marks the notice as shown, so it belongs only in the branch that
        // displays it.
        if (m_services.control.firstRecordingNotice())
            MessageBox("On this Wayland desktop a recording sees only the X programs that run through "
                       "Xwayland. Keys typed into other windows are not recorded; macros still play into "
                       "every window.",
                       ui::MB_OK | ui::MB_ICONINFORMATION);
        return true;
    case RecordingReach::Nothing:
        MessageBox("Macros cannot be recorded on this Wayland desktop: no program may see the keys typed "
                   "into other programs' windows, and no X display (Xwayland) runs for X programs.",
                   ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

void CMacroRecorderDlg::OnPlay() {
    UpdateData(ui::Exchange::Save);
    CMacro* macro = SelectedMacro();
    if (!macro) {
        MessageBox("No macro selected.", ui::MB_OK | ui::MB_ICONSTOP);
        return;
    }
    // Set before the request, since the callback may run before playOnceSteppedAside returns. In
    // that case the call returns 0, so m_playWait still ends up as 0.
    m_bHiddenForPlayback = true;
    m_pWnd->show(ui::ShowCommand::Hide);
    m_parent.show(ui::ShowCommand::Hide);
    // The macro's offsets and keys are for the window the user gets back, not for this one.
    m_playWait = m_services.control.playOnceSteppedAside(macroNumber(*macro), m_pWnd->hwnd(),
                                                         [this](PlayOutcome outcome) {
                                                             // The wait is over, so the destructor has nothing
                                                             // left to cancel. For Playing, the windows stay
                                                             // hidden until handleMessage receives the end of
                                                             // playback.
                                                             m_playWait = 0;
                                                             // Nothing more will be heard of a refused
                                                             // request or of a macro carried out at once.
                                                             if (outcome != PlayOutcome::Playing) {
                                                                 m_bHiddenForPlayback = false;
                                                                 ShowAgain();
                                                             }
                                                         });
}

void CMacroRecorderDlg::ShowAgain() {
    m_parent.show(ui::ShowCommand::Normal);
    m_pWnd->show(ui::ShowCommand::Normal);
}

void CMacroRecorderDlg::OnEdit() {
    CMacro* macro = SelectedMacro();
    if (!macro) {
        MessageBox("No macro selected.", ui::MB_OK | ui::MB_ICONSTOP);
        return;
    }
    if (!PasswordAllows(m_services.ui, m_pWnd->hwnd(), m_services.password))
        return;
    CEditMacroDlg editor(m_services.ui, m_services.control.library(), m_services.data,
                         m_services.helpDirectory);
    editor.m_nMacro = macroNumber(*macro);
    editor.m_strName = macro->m_strName;
    editor.DoModal(m_pWnd->hwnd());
    // An unchanged number means the editor put no new macro in place of the old one, so nothing is
    // freed or marked as modified.
    if (editor.m_nMacro == macroNumber(*macro))
        return;
    // The old number must be freed before the slot is overwritten, as the entry is where it is
    // kept.
    m_services.control.freeMacro(macroNumber(*macro));
    macro->m_nSlot = storedNumber(editor.m_nMacro);
    m_services.data.m_bModified = 1;
}

void CMacroRecorderDlg::OnDelete() {
    std::size_t index = 0;
    CMacro* macro = SelectedMacro(&index);
    if (!macro)
        return;
    if (!PasswordAllows(m_services.ui, m_pWnd->hwnd(), m_services.password))
        return;
    if (MessageBox("Are you sure you want to delete \"" + macro->m_strName + "\"?",
                   ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION) != ui::IDYES)
        return;
    // The library's macro is freed while the entry still holds its number; after removeMacro the
    // pointer must not be used.
    m_services.control.freeMacro(macroNumber(*macro));
    m_services.data.removeMacro(index);
    // Removal shifts the later indices: with entry 2 gone, the former entry 3 is entry 2, and the
    // old item data would select the wrong macro.
    FillMacroList(true);
    ShowSelectedComment();
    m_services.data.m_bModified = 1;
}

void CMacroRecorderDlg::OnAssign() {
    UpdateData(ui::Exchange::Save);
    CMacro* macro = SelectedMacro();
    if (!macro) {
        MessageBox("No macro selected.", ui::MB_OK | ui::MB_ICONSTOP);
        return;
    }
    // Takes the entry's own spelling rather than the text in the control; the caller reads it
    // after IDOK.
    m_strMacroName = macro->m_strName;
    m_pWnd->endDialog(ui::IDOK);
}

LResult CMacroRecorderDlg::handleMessage(Message message, WParam wParam, LParam) {
    if (message != WM_RECORDER_NOTIFY)
        return 0;
    // A nonzero wParam reports the end of a recording, and zero the end of a playback.
    if (wParam != 0) {
        m_services.control.recordingStopped();
        // Ended without the button (Ctrl+Break, a full macro): the way back from the keyboard.
        if (m_pEndRecording)
            m_pEndRecording->RecordingEnded();
        return 0;
    }
    // Done for every end of playback, including one that OnPlay did not start; only the windows
    // depend on m_bHiddenForPlayback.
    ClearMacroPlaying();
    if (m_bHiddenForPlayback && m_pWnd) {
        m_bHiddenForPlayback = false;
        ShowAgain();
    }
    return 0;
}

} // namespace tarv
