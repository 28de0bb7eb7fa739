// The command entry behind RECORDER and the seams through which it reaches the recording,
// playback and DDE code of a hook context.
#pragma once

#include "platform/core/types.h"
#include "recorder/store/xglobal_memory.h"
#include "recorder/tarvhook.h"

#include <cstdint>
#include <string_view>

namespace tarv::rec {

class HookContext;

// Whether a command becomes the latest command once it returns.
enum class LatestCommand { ThisCommand, Unchanged };

struct CommandResult {
    RecorderStatus status = RS_OK;
    LatestCommand latest = LatestCommand::ThisCommand;
};

// Commands 1 and 2.
class RecordingEngine {
  public:
    virtual ~RecordingEngine();
    virtual CommandResult record(RecorderRequest* request) = 0;
    virtual CommandResult stopRecord(RecorderRequest* request) = 0;
    // SHUTDOWNRECORDER's share: remove the record hook, forget its handle and flag.
    virtual void shutdown() = 0;
};

// Commands 3, 4 and 5. play() does the first steps of a play and, for a special kind, calls
// handOffSpecialMacro() instead of starting a playback.
class PlaybackEngine {
  public:
    virtual ~PlaybackEngine();
    virtual CommandResult play(RecorderRequest* request) = 0;
    virtual CommandResult endPlay(std::uint16_t argument, RecorderRequest* request) = 0;
    virtual CommandResult pausePrompt() = 0;
    virtual bool isPlaying() const = 0;
    // SHUTDOWNRECORDER's share: remove the playback hook, forget the playback and keyboard
    // hook handles and flags.
    virtual void shutdown() = 0;
};

class DdeScriptRunner {
  public:
    virtual ~DdeScriptRunner();
    // Runs a script to its end; it reports nothing to the caller.
    virtual void runScript(std::string_view script, Hwnd targetWnd) = 0;
};

// State shared by every client of the library.
struct RecorderState {
    std::uint16_t latestCommand = 0; // 0 until the first command
    std::uint16_t macroTiming = 500;
    // The notification window and message of the latest record or play request.
    Hwnd notifyWnd = 0;
    std::uint16_t notifyMsg = 0;
};
RecorderState& recorderState();

// RECORDER itself, for the hook procedures that issue commands 2 to 5.
RecorderStatus recorderCommand(HookContext& context, std::uint16_t command, std::uint16_t argument,
                               std::uintptr_t request);

// Hands a special macro over instead of playing it: posts the execute or run-macro list or the
// desktop request to the main client window, or runs the DDE script, and sets kindPlayed in the
// caller's request (which may be null). block and size are the locked macro; stored is the
// request copied at the first pass. Returns RS_OK, or RS_NOMEMORY when no list block could be made.
RecorderStatus handOffSpecialMacro(HookContext& context, const std::uint8_t* block, std::uint32_t size,
                                   RecorderRequest* caller, const RecorderRequest& stored);

// The open list of commands 7 to 9, for tests.
bool isListOpen();

} // namespace tarv::rec
