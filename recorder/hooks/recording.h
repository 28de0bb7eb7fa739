// Recording: the journal-record hook fills a working buffer that becomes a macro at the stop.
#pragma once

#include "platform/core/memory.h"
#include "platform/input/input_port.h"
#include "recorder/hooks/recorder_command.h"

namespace tarv::rec {

class HookContext;

class Recording final : public RecordingEngine {
  public:
    explicit Recording(HookContext& context) : m_context(context) {}

    CommandResult record(RecorderRequest* request) override;
    CommandResult stopRecord(RecorderRequest* request) override;
    void shutdown() override;

    LResult hookProc(int code, WParam wParam, LParam lParam);
    bool hookInstalled() const { return m_hookInstalled; }
    bool active() const { return m_buffer != 0; }

  private:
    enum class Pause { Running, Begins, Paused };

    LResult passOn(int code, WParam wParam, LParam lParam);
    // Keeps the pause state; true while the event falls in a pause and is not recorded.
    bool heldByPause(std::uint16_t message, std::uint8_t vk);
    // Whether the recording keeps an event of this kind, given what it records and has seen.
    bool wanted(std::uint16_t message, std::uint8_t vk);
    // Issues the stop from inside the hook, as the client would without discard or trim.
    void stopFromHook(RecorderStatus reason);
    void removeHook();
    std::uint16_t recordCount();
    bool append(const EventMsg& event);
    // Moves the locked working buffer into XGLOBAL memory and the slot, and lets it go.
    void keepInSlot(void* block);

    HookContext& m_context;
    MemHandle m_buffer = 0;
    int m_client = 0;
    int m_slot = 0;
    bool m_keys = false;
    bool m_buttons = false;
    bool m_moves = false;
    bool m_firstButton = false;
    std::uint8_t m_heldModifier = 0;
    std::uint16_t m_modifierCount = 0;
    Pause m_pause = Pause::Running;
    bool m_systemModal = false;
    RecorderStatus m_stopReason = RS_OK;
    HookHandle m_hook = 0;
    bool m_hookInstalled = false;
};

} // namespace tarv::rec
