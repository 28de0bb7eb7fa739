#include "scheduler/app/recorder_link.h"

#include "recorder/tarvhook.h"

namespace tarv {

std::uint16_t TarvhookLink::logOn(std::uint16_t slotCount, Hwnd mainWindow, std::uintptr_t instance) {
    return RECORDERLOGON(slotCount, mainWindow, static_cast<std::uint16_t>(instance));
}

void TarvhookLink::setMacroTiming(std::uint16_t value) {
    SETMACROTIMING(value);
}

void TarvhookLink::getRecordFile(std::uint16_t client, const std::string& path) {
    GETRECORDFILE(client, path.c_str());
}

bool TarvhookLink::saveRecordFile(std::uint16_t client, const std::string& path) {
    return SAVERECORDFILE(client, path.c_str()) != 0;
}

void TarvhookLink::timePauseDone() {
    TIMEPAUSEDONE();
}

} // namespace tarv
