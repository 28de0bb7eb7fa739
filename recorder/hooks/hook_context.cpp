/*
 * Binds one set of ports to a recording and a playback engine, and picks the context that the
 * exported procedures work in. An installed context takes precedence over the library's own, and
 * the choice is made again at each call.
 */
#include "recorder/hooks/hook_context.h"

#include "recorder/hooks/hook_backends.h"

namespace tarv::rec {

namespace {
HookContext* g_installed = nullptr;
}

// The engines receive a context still under construction; m_ports is declared before them, so the
// port accessors already work.
HookContext::HookContext(HookPorts ports)
    : m_ports(ports), m_recording(*this), m_playback(*this), m_recordingEngine(&m_recording),
      m_playbackEngine(&m_playback) {}

// recording() and playback() still return the built-in pair; only the two engine accessors reach
// the replacements.
HookContext::HookContext(HookPorts ports, RecordingEngine& recording, PlaybackEngine& playback)
    : m_ports(ports), m_recording(*this), m_playback(*this), m_recordingEngine(&recording),
      m_playbackEngine(&playback) {}

HookContext::~HookContext() {
    // A context already replaced by another must leave the newer pointer alone.
    if (g_installed == this)
        g_installed = nullptr;
}

void HookContext::shutdown() {
    recordingEngine().shutdown();
    playbackEngine().shutdown();
}

// Playback's hook ends the run when such a box closes, so pausePrompt removes that hook before
// calling here.
int HookContext::systemModalBox(std::string_view text, const char* caption, unsigned style) {
    input().beginSystemModal();
    // The layer cannot name a foreign active window by its handle; the box has no owner.
    int answer = ui::messageBox(ui(), 0, text, caption, style | ui::MB_SYSTEMMODAL);
    input().endSystemModal();
    return answer;
}

bool HookContext::inputAvailable() {
    std::string reason = input().unavailableReason();
    if (reason.empty())
        return true;
    // Once: a box at every attempt would only repeat itself.
    if (!m_toldInputUnavailable) {
        // Set before the box opens, so a call made while it is up cannot open another.
        m_toldInputUnavailable = true;
        ui::messageBox(ui(), 0, "Macros cannot be recorded or played on this desktop: " + reason + ".",
                       "Macro Recorder", ui::MB_OK | ui::MB_ICONEXCLAMATION);
    }
    return false;
}

bool HookContext::recordingAvailable() {
    std::string reason = input().recordingUnavailableReason();
    if (reason.empty())
        return true;
    if (!m_toldRecordingUnavailable) {
        m_toldRecordingUnavailable = true;
        ui::messageBox(ui(), 0, "Macros cannot be recorded on this desktop: " + reason + ".",
                       "Macro Recorder", ui::MB_OK | ui::MB_ICONEXCLAMATION);
    }
    return false;
}

HookContext& hookContext() {
    return g_installed ? *g_installed : ownHookContext();
}

HookContext* hookContextIfBuilt() {
    return g_installed ? g_installed : ownHookContextIfBuilt();
}

// Ownership stays with the caller, and a replaced context is not shut down.
void installHookContext(HookContext* context) {
    g_installed = context;
}

} // namespace tarv::rec
