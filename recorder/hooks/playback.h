// Playback: the journal-playback hook hands the records of an event macro to the input port
// with their scaled delays, and stops for timed pauses, user pauses and the pause prompt.
#pragma once

#include "platform/input/input_port.h"
#include "recorder/hooks/recorder_command.h"
#include "recorder/store/macro_block.h"

#include <optional>

namespace tarv::rec {

class HookContext;
struct LockedMacro;

class Playback final : public PlaybackEngine {
  public:
    explicit Playback(HookContext& context) : m_context(context) {}

    CommandResult play(RecorderRequest* request) override;
    CommandResult endPlay(std::uint16_t argument, RecorderRequest* request) override;
    CommandResult pausePrompt() override;
    bool isPlaying() const override { return m_current != 0; }
    void shutdown() override;

    LResult hookProc(int code, WParam wParam, LParam lParam);
    LResult userPauseKey(int code, WParam virtualKey, LParam keyData);
    void timedPauseDone();

    bool hookInstalled() const { return m_hookInstalled; }
    bool userPauseActive() const { return m_userPause; }
    bool timedPauseActive() const { return m_timedPause; }

  private:
    // What the hook does once the macro is unlocked again.
    enum class AfterRecord { PlayOn, EndPlay, PausePrompt };

    // Fills the event to play and answers how long to wait for it.
    LResult nextEvent(LockedMacro& macro, LParam lParam);
    AfterRecord skipRecord(LockedMacro& macro);
    // A timed pause or a recorded Pause key stops the playback after the record just played.
    void pauseAfter(const MacroRecord& record);
    void installHook();
    void removeHook();
    void removeKeyboardHook();
    void endPendingPauses();

    HookContext& m_context;
    RecorderRequest m_copy{};
    std::uint16_t m_remaining = 0;
    XHandle m_current = 0;
    std::uint16_t m_speed = 0;
    bool m_noOffset = false;
    std::int16_t m_offsetX = 0;
    std::int16_t m_offsetY = 0;
    bool m_showStopped = false;
    RecorderStatus m_stopReason = RS_OK;
    std::optional<std::uint32_t> m_resumeTick;
    bool m_cancel = false;
    bool m_timedPause = false;
    bool m_userPause = false;
    HookHandle m_hook = 0;
    bool m_hookInstalled = false;
    HookHandle m_keyboardHook = 0;
    bool m_keyboardHookInstalled = false;
    bool m_passingKeyOn = false;
};

// The delay of a record's time at a speed in percent, as the hook computes it.
std::uint32_t scaledTime(std::uint32_t time, std::uint16_t speed);

} // namespace tarv::rec
