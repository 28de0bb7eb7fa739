// Whether the recorder is recording or playing a macro for this program. Set by the macro
// manager; while either is set, event runs are held back.
#pragma once

namespace tarv {

bool IsMacroRecording();
bool IsMacroPlaying();
void ClearMacroPlaying();

void setMacroRecording(bool recording);
void setMacroPlaying(bool playing);

} // namespace tarv
