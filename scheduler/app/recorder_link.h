// The scheduler's calls into the recorder library, behind an interface so that tests can see
// which calls the form makes and in what order.
#pragma once

#include "platform/core/result.h"
#include "platform/core/types.h"
#include "scheduler/engine/timed_pause.h"

#include <cstdint>
#include <string>

namespace tarv {

class RecorderLink : public TimedPauseReceiver {
  public:
    // RECORDERLOGON: the client number, 0 when refused.
    virtual std::uint16_t logOn(std::uint16_t slotCount, Hwnd mainWindow, std::uintptr_t instance) = 0;
    virtual void setMacroTiming(std::uint16_t value) = 0;
    // GETRECORDFILE: fails when the library could not read the macro file (a missing one too).
    virtual Status getRecordFile(std::uint16_t client, const std::string& path) = 0;
    // SAVERECORDFILE: fails when the macro file was not written.
    virtual Status saveRecordFile(std::uint16_t client, const std::string& path) = 0;
};

// The real library.
class TarvhookLink final : public RecorderLink {
  public:
    std::uint16_t logOn(std::uint16_t slotCount, Hwnd mainWindow, std::uintptr_t instance) override;
    void setMacroTiming(std::uint16_t value) override;
    Status getRecordFile(std::uint16_t client, const std::string& path) override;
    Status saveRecordFile(std::uint16_t client, const std::string& path) override;
    void timePauseDone() override;
};

} // namespace tarv
