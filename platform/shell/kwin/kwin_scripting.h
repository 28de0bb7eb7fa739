// Running a script inside KWin and reading what it reports. The shell backend talks to KWin
// through this alone, so its logic runs against a fake compositor in tests.
#pragma once

#include "platform/core/result.h"
#include "platform/shell/kwin/kwin_script.h"

#include <chrono>
#include <memory>
#include <string>

namespace tarv::kwin {

class KWinScripting {
  public:
    virtual ~KWinScripting();
    // Runs the script and returns the text it reported; an error when KWin took no script or
    // nothing came back in time.
    virtual Result<std::string> run(const ScriptRequest& request) = 0;
};

// How long a script may take to report; KWin answers in a few milliseconds.
inline constexpr std::chrono::milliseconds kScriptReportTimeout{2000};

// KWin on the session bus (org.kde.KWin, org.kde.kwin.Scripting). Scripts are written to
// scriptDirectory (private to the user) for KWin to load, and report by calling a method of an
// object of ours on our own connection; only calls from KWin's own connection count.
// An error when there is no session bus or no KWin on it.
Result<std::unique_ptr<KWinScripting>> connectKWinScripting(const std::string& scriptDirectory);

} // namespace tarv::kwin
