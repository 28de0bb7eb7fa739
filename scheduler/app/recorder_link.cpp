#include "scheduler/app/recorder_link.h"

#include "recorder/tarvhook.h"

#include <cerrno>

namespace tarv {

std::uint16_t TarvhookLink::logOn(std::uint16_t slotCount, Hwnd mainWindow, std::uintptr_t instance) {
    // Only the low 16 bits of the instance are passed on: 0x12345678 arrives as 0x5678.
    return RECORDERLOGON(slotCount, mainWindow, static_cast<std::uint16_t>(instance));
}

void TarvhookLink::setMacroTiming(std::uint16_t value) {
    SETMACROTIMING(value);
}

Status TarvhookLink::getRecordFile(std::uint16_t client, const std::string& path) {
    if (GETRECORDFILE(client, path.c_str()) == 0)
        return Error::withMessage(path + ": the recorder library could not read the macro file");
    return {};
}

Status TarvhookLink::saveRecordFile(std::uint16_t client, const std::string& path) {
    errno = 0;
    if (SAVERECORDFILE(client, path.c_str()) == 0)
        return Error::fromErrno(errno ? errno : EIO, path);
    return {};
}

void TarvhookLink::timePauseDone() {
    TIMEPAUSEDONE();
}

} // namespace tarv
