// Dialog 112, the macro editor: a macro as text in the macro language, compiled back into a
// new macro on Save.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/ui.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tarv {

class CBaseData;
class MacroLibrary;

class CEditMacroDlg final : public ui::DialogHandler {
  public:
    static constexpr int kMoveDown = 45;
    static constexpr std::uint32_t kNoTimingLines = 0xFFFFFFFF;
    static constexpr std::uint16_t kLineWidth = 100;

    // data: the client number, and the modified flag a successful Save sets.
    CEditMacroDlg(ui::Ui& ui, MacroLibrary& library, CBaseData& data, std::string helpDirectory);
    ~CEditMacroDlg() override;

    // Ends with 0 when the macro could not be shown, else as the user closed it. m_nMacro then
    // holds the number of the last macro Save compiled, or the number given.
    int DoModal(Hwnd owner);
    ui::DialogWindow* window() const { return m_window.get(); }

    void onInitDialog(ui::DialogWindow& window) override;
    void onCommand(int id, int notifyCode) override;

    std::uint16_t m_nMacro = 0;
    std::string m_strName;
    bool m_bTextRefused = false;

  private:
    void OnSave();
    int MessageBox(std::string_view text);

    ui::Ui& m_ui;
    MacroLibrary& m_library;
    CBaseData& m_data;
    std::string m_helpDirectory;
    std::uint16_t m_nOriginalMacro = 0;
    ui::DialogWindow* m_pWnd = nullptr;
    std::unique_ptr<ui::DialogWindow> m_window;
};

} // namespace tarv
