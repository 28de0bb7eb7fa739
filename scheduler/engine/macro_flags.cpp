/*
 * Two independent process-wide flags, both false at start; ClearMacroPlaying has the same effect
 * as setMacroPlaying(false).
 */
#include "scheduler/engine/macro_flags.h"

namespace tarv {

namespace {
bool g_recording = false;
bool g_playing = false;
} // namespace

bool IsMacroRecording() {
    return g_recording;
}
bool IsMacroPlaying() {
    return g_playing;
}
void ClearMacroPlaying() {
    g_playing = false;
}
void setMacroRecording(bool recording) {
    g_recording = recording;
}
void setMacroPlaying(bool playing) {
    g_playing = playing;
}

} // namespace tarv
