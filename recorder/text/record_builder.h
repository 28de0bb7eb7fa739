// Builds the records of a compiled event macro: key presses, modifier changes, mouse records and
// timed pauses, each timed on a running total.
#pragma once

#include "platform/core/memory.h"
#include "recorder/store/macro_block.h"

#include <cstdint>
#include <optional>

namespace tarv::text {

// Result codes of the compiler that the builder can give.
enum CompileCode : std::uint16_t {
    CompileOk = 0,
    CompileLowMemory = 4,
    CompileNoSlot = 5,
    CompileTooManyRecords = 8,
    CompileNotKeyword = 14,
    CompileBadArgument = 16,
};

inline constexpr std::uint32_t kMaxCompiledRecords = 6549;

enum class ModifierChange { None, Press, Release };

// A finished block in handle memory; the receiver frees it.
struct CompiledBlock {
    MemHandle handle = 0;
    std::uint32_t size = 0;
};

class RecordBuilder {
  public:
    enum class State { Idle, Building };

    RecordBuilder() = default;
    RecordBuilder(const RecordBuilder&) = delete;
    RecordBuilder& operator=(const RecordBuilder&) = delete;
    ~RecordBuilder();

    // Drops whatever an earlier compilation left and starts an empty event macro. CompileLowMemory
    // when not even the header can be had.
    CompileCode start();
    // Drops the block and every held modifier; the builder is idle afterwards.
    void reset();

    CompileCode keyPress(std::uint8_t virtualKey, std::uint32_t delay);
    CompileCode modifiers(ModifierChange shift, ModifierChange ctrl, ModifierChange alt, std::uint32_t gap);
    CompileCode altGr(ModifierChange change, std::uint32_t gap);
    CompileCode mouse(std::uint16_t message, std::uint16_t x, std::uint16_t y, std::uint32_t delay);
    CompileCode timedPause(std::uint32_t seconds, std::uint32_t macroTiming);
    CompileCode releaseAll();

    // A timing line: the next item starts gap after the previous item started, as the converter
    // measured it. A press of the previous item still down by then is let go at that moment.
    void startNextItemAfter(std::uint32_t gap) { m_pendingGap = gap; }
    // Called as each item (a press with its Shift, a mouse record, a modifier word) begins,
    // before its first record. A timed pause is no item: its time is not a moment of the macro.
    void beginItem();

    // Hands over the event macro built so far, sized exactly for its records; the builder is idle.
    CompiledBlock take();

    State state() const { return m_state; }
    std::uint32_t recordCount() const { return m_count; }
    bool holdsShift() const { return m_shift; }
    bool holdsCtrl() const { return m_ctrl; }
    bool holdsAlt() const { return m_alt; }
    bool holdsAltGr() const { return m_altGr; }

  private:
    CompileCode append(std::uint16_t message, std::uint16_t paramL, std::uint16_t paramH, std::uint32_t time);
    CompileCode change(ModifierChange change, bool& held, std::uint16_t pressMessage, std::uint8_t key,
                       std::uint32_t gap);
    std::uint32_t requestDelay(std::uint32_t delay) const { return m_firstEvent ? 0 : delay; }

    std::optional<std::uint32_t> m_pendingGap;
    std::uint32_t m_itemStart = 0;
    std::uint32_t m_itemRecord = 0;
    MemHandle m_block = 0;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_count = 0;
    std::uint32_t m_runningTime = 0;
    bool m_firstEvent = false;
    bool m_shift = false;
    bool m_ctrl = false;
    bool m_alt = false;
    bool m_altGr = false;
    State m_state = State::Idle;
};

// The one builder of the library: compilations run one at a time.
RecordBuilder& libraryRecordBuilder();

} // namespace tarv::text
