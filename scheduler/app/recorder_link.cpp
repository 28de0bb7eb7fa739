#include "scheduler/app/recorder_link.h"

#include "recorder/tarvhook.h"

namespace tarv {

std::uint16_t TarvhookLink::logOn(std::uint16_t slotCount, Hwnd mainWindow, std::uintptr_t instance) {
    return RECORDERLOGON(slotCount, mainWindow, static_cast<std::uint16_t>(instance));
}

void TarvhookLink::setMacroTiming(std::uint16_t value) {
    SETMACROTIMING(value);
}

void TarvhookLink::getRecordFile(std::uint16_t, const std::string&) {
    // FIXME: GETRECORDFILE once the macro file is in the library.
}

bool TarvhookLink::saveRecordFile(std::uint16_t, const std::string&) {
    // FIXME: SAVERECORDFILE once the macro file is in the library.
    return true;
}

void TarvhookLink::timePauseDone() {
    // FIXME: TIMEPAUSEDONE once playback is in the library.
}

} // namespace tarv
