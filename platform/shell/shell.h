// The shell port: start command lines, find and raise top-level windows, end the session.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

// A top-level window of the desktop as the windowing system names it; 0 is none.
using ShellWindow = std::uint64_t;
// A process of this machine; 0 is none.
using ProcessId = std::int32_t;

struct TopLevelWindow {
    ShellWindow window = 0;
    // Full path of the program that owns the window; empty when it cannot be known.
    std::string programFile;
    // The process that owns the window; 0 when it is unknown or runs on another machine.
    ProcessId processId = 0;
};

struct ScreenPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// Results of startCommand: 32 or more is success; below that, the reason it failed.
inline constexpr std::uint32_t kStartOutOfResources = 0;
inline constexpr std::uint32_t kStartFileNotFound = 2;
inline constexpr std::uint32_t kStartSucceeded = 33;
inline constexpr bool startSucceeded(std::uint32_t result) {
    return result >= 32;
}

// A start whose program is followed to its end, its output going into a file of its own in
// outputDirectory (made when missing) rather than into ours.
struct FollowedStart {
    std::string commandLine;
    std::string workingDirectory;
    std::string outputDirectory;
};

// What a followed start did.
struct StartReport {
    std::uint32_t result = kStartOutOfResources;
    // The process started, for finding its window; 0 when none or unknown.
    ProcessId started = 0;
    // Why it failed, in words ("No such file or directory"); empty on success.
    std::string failure;
};

// The end of the first process a followed start made; what that process started in turn is not
// waited for.
struct ProgramEnd {
    // Exactly one of the two.
    std::optional<int> exitStatus;
    std::optional<int> signal;
    std::int64_t durationMs = 0;
    // The end of what it wrote to standard output and standard error: the last
    // kProgramOutputTail bytes, which may begin inside a UTF-8 sequence.
    std::string output;
};
inline constexpr std::size_t kProgramOutputTail = 4096 + 3;

enum class SessionEnd { RestartSession, Reboot, Logout };

// The word given to $TARVEX_SESSION_COMMAND: "restart-session", "reboot" or "logout".
std::string_view sessionEndWord(SessionEnd how);

class Shell {
  public:
    virtual ~Shell();

    // Starts the command line detached. The program starts in workingDirectory when that can be
    // entered (empty: no preference), else where this process runs; ours never changes. On
    // success started (when given) receives the started process, which leads a session of its
    // own that the programs it starts share; 0 where the shell can see no windows to find it by.
    virtual std::uint32_t startCommand(const std::string& commandLine, const std::string& workingDirectory,
                                       ProcessId* started = nullptr) = 0;
    // The result of a start and the process it started (0 when none or unknown).
    using Started = std::function<void(std::uint32_t result, ProcessId started)>;
    // As startCommand, without holding up the event loop: done receives the result on the loop's
    // thread, in the order asked. This one starts at once and calls done before it returns.
    virtual void startCommandInBackground(const std::string& commandLine, const std::string& workingDirectory,
                                          Started done);
    using StartReported = std::function<void(const StartReport& report)>;
    using ProgramEnded = std::function<void(const ProgramEnd& end)>;
    // As startCommandInBackground, with why a start failed, and the program followed: ended
    // runs on the loop's thread once it has ended, after started; never for a failed start.
    // Every run of an event starts here; a backend hands the request to its BackgroundStarts.
    virtual void startFollowed(const FollowedStart& request, StartReported started, ProgramEnded ended) = 0;
    // Visible top-level windows, topmost first.
    virtual std::vector<TopLevelWindow> topLevelWindows() = 0;
    // Called once with whether the window became the active one.
    using Activated = std::function<void(bool activated)>;
    // Un-minimises, raises and activates the window without waiting for it: done runs on the
    // event loop once the window is active, or when the window manager has not made it so in
    // time; it may run before bringForward returns. A newer request ends a pending one (false).
    virtual void bringForward(ShellWindow window, Activated done) = 0;
    virtual ShellWindow activeWindow() = 0;
    // Screen position of the window's client-area origin.
    virtual std::optional<ScreenPoint> clientOrigin(ShellWindow window) = 0;
    // Returns whether the request could be handed on; the session may end at any time after.
    virtual bool endSession(SessionEnd how) = 0;
};

} // namespace tarv
