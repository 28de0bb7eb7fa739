/*
 * Shows a macro of the recorder library as text and compiles the edited text back into a macro.
 * The text is loaded once, in onInitDialog, while OnSave can run many times because a successful
 * save leaves the dialog open. Each success puts the resulting id into m_nMacro, where the caller
 * can find it, and marks the data as modified. Saving here does not write the macro file.
 */
#include "scheduler/dialogs/edit_macro_dlg.h"

#include "scheduler/dialogs/edit_macro_text.h"
#include "scheduler/dialogs/macro_library.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/resources/macro_dialogs.h"
#include "scheduler/resources/macro_ids.h"

#include <new>

namespace tarv {

using namespace res;

namespace {

constexpr const char* kMemoryCaption = "Insuffient Memory";

} // namespace

CEditMacroDlg::CEditMacroDlg(ui::Ui& ui, MacroLibrary& library, CBaseData& data, std::string helpDirectory)
    : m_ui(ui), m_library(library), m_data(data), m_helpDirectory(std::move(helpDirectory)) {}

CEditMacroDlg::~CEditMacroDlg() {
    m_pWnd = nullptr;
    m_window.reset();
}

int CEditMacroDlg::DoModal(Hwnd owner) {
    // Remembered before the user can save, since OnSave replaces m_nMacro and needs the id the
    // dialog opened with.
    m_nOriginalMacro = m_nMacro;
    m_window = m_ui.createDialog(editMacroTemplate(), *this, owner);
    if (!m_window)
        return 0;
    return m_ui.runModal(*m_window);
}

int CEditMacroDlg::MessageBox(std::string_view text) {
    return ui::messageBox(m_ui, m_pWnd->hwnd(), text, kMemoryCaption, ui::MB_OK);
}

void CEditMacroDlg::onInitDialog(ui::DialogWindow& window) {
    m_pWnd = &window;
    window.centerOverOwner();
    ui::Rect frame = window.frame();
    // Moving the centred window down can push it past the screen's edge, which keepOnScreen
    // corrects below.
    window.moveTo(frame.x, frame.y + kMoveDown);

    std::optional<MacroText> text =
        m_library.macroToText(m_data.m_nRecorderClient, m_nMacro, kNoTimingLines, kLineWidth);
    if (!text) {
        MessageBox("Low memory, cannot edit.");
        // Ends with the value DoModal also returns when no window could be made.
        window.endDialog(0);
        return;
    }
    if (text->cutShort) {
        MessageBox("Edit Control Overflow. There is not enough edit memory to fully load the macro. You will "
                   "not be allowed to save the text.");
        // The part that fitted is still shown for reading, but from here on OnSave returns at
        // once.
        m_bTextRefused = true;
    }
    window.setText(IDC_EDIT_TEXT, toEditText(text->text));
    window.setCaption("Edit Macro - " + m_strName);
    window.keepOnScreen();
    window.setFocus(IDC_EDIT_TEXT);
}

void CEditMacroDlg::onCommand(int id, int notifyCode) {
    if (notifyCode != ui::kClicked || !m_pWnd || m_pWnd->isEnded())
        return;
    switch (id) {
    case IDC_EDIT_SAVE:
        OnSave();
        break;
    case IDC_EDIT_HELP:
        m_ui.showHelp(m_helpDirectory, std::string(kMacroLanguageHelpPage));
        break;
    case ui::IDOK:
    case ui::IDCANCEL:
        m_pWnd->endDialog(id);
        break;
    default:
        break;
    }
}

void CEditMacroDlg::OnSave() {
    // A text that was cut short is never compiled: it would replace the macro with part of it.
    if (m_bTextRefused)
        return;
    m_pWnd->setText(IDC_EDIT_STATUS, "Compiling macro ...");
    // The nothrow form gives null when memory runs out, so the user sees a message and no
    // exception leaves the handler.
    std::unique_ptr<char[]> block(new (std::nothrow) char[kCompileBufferSize]);
    if (!block) {
        MessageBox("Low memory. Cannot Compile");
        m_pWnd->setText(IDC_EDIT_STATUS, "");
        return;
    }
    // Kept as the edit field gave it: the compiler gets a separate copy, and editRangeOf needs
    // this text to place the error.
    const std::string editText = m_pWnd->text(IDC_EDIT_TEXT);
    copyForCompiler(editText, block.get(), kCompileBufferSize);
    std::uint16_t ids[2] = {m_data.m_nRecorderClient, m_nMacro};
    std::uint16_t errorRange[2] = {0, 0};
    const std::int16_t result = m_library.textToMacro(block.get(), ids, errorRange);
    block.reset();

    m_pWnd->setText(IDC_EDIT_STATUS, compileStatus(result));
    if (result == 0) {
        // A macro an earlier Save compiled is referred to by nothing once this one replaces it.
        if (m_nMacro != m_nOriginalMacro)
            m_library.freeMacro(m_data.m_nRecorderClient, m_nMacro);
        // The previous id had to be compared and freed before it is overwritten. If the dialog
        // opened on macro 5, a first save that yields 8 leaves 5 alone, and a second that yields 9
        // frees 8.
        m_nMacro = ids[1];
        m_data.m_bModified = 1;
        return;
    }
    // After a failed compile the macro id and the modified flag stay as they were, and the text at
    // fault is selected for the user to correct.
    CharacterRange range = editRangeOf(editText, errorRange[0], errorRange[1]);
    m_pWnd->setSelection(IDC_EDIT_TEXT, range.start, range.end);
}

} // namespace tarv
