#include "platform/shell/kwin/fake/fake_kwin_scripting.h"

#include <algorithm>

namespace tarv::kwin::fake {

Result<std::string> FakeKWinScripting::run(const ScriptRequest& request) {
    m_requests.push_back(request);
    if (m_gone)
        return Error::withMessage("KWin is not on the session bus");
    if (!m_report.empty())
        return m_report;
    if (request.kind == ScriptKind::ListWindows) {
        std::string text = "tarvex-windows";
        for (const KWinWindow& window : m_windows) {
            text += "\n" + window.id + "\t" + std::to_string(window.processId) + "\t" +
                    (window.minimized ? "1" : "0") + "\t" + (window.active ? "1" : "0") + "\t" +
                    std::to_string(window.origin.x) + "\t" + std::to_string(window.origin.y);
        }
        return text;
    }
    auto found = std::find_if(m_windows.begin(), m_windows.end(),
                              [&](const KWinWindow& window) { return window.id == request.windowId; });
    if (found == m_windows.end())
        return std::string("tarvex-activation missing");
    found->minimized = false;
    if (m_refusesActivation)
        return std::string("tarvex-activation no");
    for (KWinWindow& window : m_windows)
        window.active = false;
    found->active = true;
    std::rotate(m_windows.begin(), found, found + 1);
    return std::string("tarvex-activation yes");
}

} // namespace tarv::kwin::fake
