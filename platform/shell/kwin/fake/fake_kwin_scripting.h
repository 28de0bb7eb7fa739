// A compositor for the KWin shell's tests: windows in a list, answered in the reports KWin's
// scripts send, every request recorded.
#pragma once

#include "platform/shell/kwin/kwin_scripting.h"

#include <string>
#include <vector>

namespace tarv::kwin::fake {

class FakeKWinScripting final : public KWinScripting {
  public:
    // Topmost first; activating a window moves it to the front and un-minimises it.
    std::vector<KWinWindow>& windows() { return m_windows; }
    // Every later run fails as when KWin is gone.
    void setGone(bool gone) { m_gone = gone; }
    // Activation requests are answered as KWin does when it will not hand over the focus.
    void setRefusesActivation(bool refuses) { m_refusesActivation = refuses; }
    // Every later report is this text instead.
    void setReport(std::string text) { m_report = std::move(text); }
    const std::vector<ScriptRequest>& requests() const { return m_requests; }

    Result<std::string> run(const ScriptRequest& request) override;

  private:
    std::vector<KWinWindow> m_windows;
    std::vector<ScriptRequest> m_requests;
    std::string m_report;
    bool m_gone = false;
    bool m_refusesActivation = false;
};

} // namespace tarv::kwin::fake
