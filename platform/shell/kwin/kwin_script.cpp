#include "platform/shell/kwin/kwin_script.h"

#include <charconv>
#include <cstdint>

namespace tarv::kwin {

namespace {

constexpr std::string_view kListHeader = "tarvex-windows";
constexpr std::string_view kActivationHeader = "tarvex-activation ";

// Only names, paths and numbers go into a script, and only as quoted strings of these
// characters: nothing a peer could hand us can end the string or the statement.
bool isPlainWord(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '_' || c == ':' || c == '/' || c == '-' || c == '{' || c == '}';
        if (!plain)
            return false;
    }
    return true;
}

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// KWin 5 names the list clientList() and the active window activeClient; KWin 6 windowList()
// and activeWindow.
constexpr std::string_view kCommon = R"js(
var windows = typeof workspace.windowList === "function" ? workspace.windowList() : workspace.clientList();
function activeOne() { return "activeWindow" in workspace ? workspace.activeWindow : workspace.activeClient; }
)js";

constexpr std::string_view kList = R"js(
var shown = [];
for (var i = 0; i < windows.length; ++i) {
    var w = windows[i];
    if (!w.deleted && (w.normalWindow || w.dialog))
        shown.push(w);
}
shown.sort(function (a, b) { return b.stackingOrder - a.stackingOrder; });
var active = activeOne();
var lines = ["tarvex-windows"];
for (var j = 0; j < shown.length; ++j) {
    var s = shown[j];
    var g = s.frameGeometry;
    lines.push([String(s.internalId), s.pid, s.minimized ? 1 : 0, s === active ? 1 : 0,
                Math.round(g.x), Math.round(g.y)].join("\t"));
}
report(lines.join("\n"));
)js";

constexpr std::string_view kActivate = R"js(
var target = null;
for (var i = 0; i < windows.length; ++i) {
    if (String(windows[i].internalId) === wanted)
        target = windows[i];
}
if (!target) {
    report("tarvex-activation missing");
} else {
    if (target.minimized)
        target.minimized = false;
    if ("activeWindow" in workspace)
        workspace.activeWindow = target;
    else
        workspace.activeClient = target;
    report("tarvex-activation " + (activeOne() === target ? "yes" : "no"));
}
)js";

template <typename Number> bool parseNumber(std::string_view text, Number& value) {
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

bool parseFlag(std::string_view text, bool& flag) {
    if (text != "0" && text != "1")
        return false;
    flag = text == "1";
    return true;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

} // namespace

bool isWindowId(std::string_view text) {
    if (text.size() < 3 || text.front() != '{' || text.back() != '}')
        return false;
    for (char c : text.substr(1, text.size() - 2)) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != '-')
            return false;
    }
    return true;
}

std::optional<std::string> scriptText(const ScriptRequest& request, const ReportAddress& address) {
    for (const std::string* part :
         {&address.busName, &address.objectPath, &address.interface, &address.member, &address.token}) {
        if (!isPlainWord(*part))
            return std::nullopt;
    }
    if (request.kind == ScriptKind::Activate && !isWindowId(request.windowId))
        return std::nullopt;
    std::string text = "(function () {\nfunction report(text) {\n    callDBus(" + quoted(address.busName) +
                       ", " + quoted(address.objectPath) + ", " + quoted(address.interface) + ", " +
                       quoted(address.member) + ", " + quoted(address.token) + ", text);\n}\n";
    text += kCommon;
    if (request.kind == ScriptKind::Activate) {
        text += "var wanted = " + quoted(request.windowId) + ";\n";
        text += kActivate;
    } else {
        text += kList;
    }
    text += "})();\n";
    return text;
}

std::optional<std::vector<KWinWindow>> parseWindowList(std::string_view report) {
    std::vector<std::string_view> lines = split(report, '\n');
    if (lines.front() != kListHeader)
        return std::nullopt;
    std::vector<KWinWindow> windows;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty() && i + 1 == lines.size())
            break;
        std::vector<std::string_view> fields = split(lines[i], '\t');
        KWinWindow window;
        std::int64_t pid = 0;
        if (fields.size() != 6 || !isWindowId(fields[0]) || !parseNumber(fields[1], pid) ||
            !parseFlag(fields[2], window.minimized) || !parseFlag(fields[3], window.active) ||
            !parseNumber(fields[4], window.origin.x) || !parseNumber(fields[5], window.origin.y))
            return std::nullopt;
        window.id = std::string(fields[0]);
        // KWin gives 0 for a window whose client it cannot name, and a pid is never negative.
        window.processId = pid > 0 && pid <= INT32_MAX ? static_cast<ProcessId>(pid) : 0;
        windows.push_back(std::move(window));
    }
    return windows;
}

std::optional<Activation> parseActivation(std::string_view report) {
    if (!report.starts_with(kActivationHeader))
        return std::nullopt;
    report.remove_prefix(kActivationHeader.size());
    if (report == "yes")
        return Activation::Activated;
    if (report == "no")
        return Activation::NotActivated;
    if (report == "missing")
        return Activation::NoSuchWindow;
    return std::nullopt;
}

} // namespace tarv::kwin
