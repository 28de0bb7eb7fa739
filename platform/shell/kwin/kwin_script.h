// The scripts the KWin shell backend hands to the compositor, and the reports they send back
// over the session bus. Text in, data out: nothing here talks to KWin.
#pragma once

#include "platform/shell/shell.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::kwin {

// A window as a script sees it. KWin names windows by a UUID of its own.
struct KWinWindow {
    std::string id;
    ProcessId processId = 0;
    bool minimized = false;
    bool active = false;
    // The top-left corner of the frame; KWin 5 scripts see no client geometry.
    ScreenPoint origin;
    friend bool operator==(const KWinWindow&, const KWinWindow&) = default;
};

enum class ScriptKind { ListWindows, Activate };

struct ScriptRequest {
    ScriptKind kind = ScriptKind::ListWindows;
    std::string windowId; // Activate only
};

// Where a script sends its one report: a method that takes the token and the report text.
struct ReportAddress {
    std::string busName;
    std::string objectPath;
    std::string interface;
    std::string member;
    std::string token;
};

// Whether the text has the form of a KWin window id ("{" hex digits and dashes "}"), so it can
// go into a script as it is.
bool isWindowId(std::string_view text);

// The script's text; nothing when the window id or a part of the address could not be written
// into a script safely.
std::optional<std::string> scriptText(const ScriptRequest& request, const ReportAddress& address);

// The windows of a ListWindows report, topmost first; nothing when the text is no such report.
std::optional<std::vector<KWinWindow>> parseWindowList(std::string_view report);

enum class Activation { Activated, NotActivated, NoSuchWindow };
// The outcome an Activate report gives; nothing when the text is no such report.
std::optional<Activation> parseActivation(std::string_view report);

} // namespace tarv::kwin
