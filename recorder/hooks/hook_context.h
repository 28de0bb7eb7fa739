// The recorder library's root: the ports its hooks run on and the engines built on them. The
// library's exports work in one context: the one a test (or a host that has its own ports)
// installed, else the library's own, built from what the process offers on first use.
#pragma once

#include "platform/core/clock.h"
#include "platform/core/event_loop.h"
#include "platform/core/types.h"
#include "platform/input/input_port.h"
#include "platform/ui/ui.h"
#include "recorder/hooks/message_hooks.h"
#include "recorder/hooks/playback.h"
#include "recorder/hooks/recorder_command.h"
#include "recorder/hooks/recording.h"

#include <string_view>

namespace tarv::rec {

struct HookPorts {
    Clock& clock;
    EventLoop& loop;
    ui::Ui& ui;
    InputPort& input;
};

class HookContext {
  public:
    // The ports must outlive the context.
    explicit HookContext(HookPorts ports);
    // Commands 1 to 5 go to other engines, for tests of the command entry itself.
    HookContext(HookPorts ports, RecordingEngine& recording, PlaybackEngine& playback);
    // Uninstalls itself if it is the installed context.
    ~HookContext();
    HookContext(const HookContext&) = delete;
    HookContext& operator=(const HookContext&) = delete;

    Clock& clock() const { return m_ports.clock; }
    EventLoop& loop() const { return m_ports.loop; }
    ui::Ui& ui() const { return m_ports.ui; }
    InputPort& input() const { return m_ports.input; }

    Recording& recording() { return m_recording; }
    Playback& playback() { return m_playback; }
    RecordingEngine& recordingEngine() { return *m_recordingEngine; }
    PlaybackEngine& playbackEngine() { return *m_playbackEngine; }
    MessageHookState& messageHooks() { return m_messageHooks; }

    // Runs DDE macros; until one is set a DDE macro is handed off and runs nothing.
    void setDdeScriptRunner(DdeScriptRunner* runner) { m_dde = runner; }
    DdeScriptRunner* ddeScriptRunner() const { return m_dde; }

    // SHUTDOWNRECORDER's work: both engines remove their hooks and forget them.
    void shutdown();

    // A system-modal box owned by the active window; journal hooks hear its beginning and end.
    int systemModalBox(std::string_view text, const char* caption, unsigned style);

    // False when the input port can neither record nor play; the first time, a box says why.
    bool inputAvailable();
    // The same for recording alone, on a desktop where macros play but cannot be recorded.
    bool recordingAvailable();

  private:
    bool m_toldInputUnavailable = false;
    bool m_toldRecordingUnavailable = false;
    HookPorts m_ports;
    Recording m_recording;
    Playback m_playback;
    RecordingEngine* m_recordingEngine;
    PlaybackEngine* m_playbackEngine;
    MessageHookState m_messageHooks;
    DdeScriptRunner* m_dde = nullptr;
};

// The context the exports work in.
HookContext& hookContext();
// The same, but null instead of building the library's own: for the unload path, which must
// not open a display while the process ends.
HookContext* hookContextIfBuilt();
// Null goes back to the library's own context.
void installHookContext(HookContext* context);

} // namespace tarv::rec
