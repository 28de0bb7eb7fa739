/*
 * Builds a macro block in a movable memory handle, record by record, while keeping a running time
 * that stamps them. A build runs from start, through beginItem and the calls that add key,
 * modifier, mouse and pause records, to take, which fills in the header and hands the block over.
 * All records go through append, and when it fails it resets the builder: the partial block is
 * gone and further appends fail until start is called again.
 */
#include "recorder/text/record_builder.h"

#include "recorder/text/language_tables.h"

#include <algorithm>
#include <cstring>

namespace tarv::text {

namespace {

constexpr std::uint16_t kBlockFlags = MemFlags::Movable | MemFlags::ZeroInit;
constexpr std::uint32_t kFirstCapacity = 64;

// Also the byte offset of the record with that index: blockBytes(0) is the header's size, where
// the first record lies.
constexpr std::uint32_t blockBytes(std::uint32_t records) {
    return static_cast<std::uint32_t>(sizeof(MacroHeader) + records * sizeof(MacroRecord));
}

} // namespace

RecordBuilder::~RecordBuilder() {
    reset();
}

void RecordBuilder::reset() {
    if (m_block)
        memFree(m_block);
    // Cleared after the free, so that a second reset, such as the destructor's, does not free the
    // handle again.
    m_block = 0;
    m_capacity = 0;
    m_count = 0;
    m_runningTime = 0;
    m_firstEvent = false;
    m_shift = m_ctrl = m_alt = m_altGr = false;
    m_pendingGap.reset();
    m_itemStart = 0;
    m_itemRecord = 0;
    m_state = State::Idle;
}

CompileCode RecordBuilder::start() {
    reset();
    // Room for the header alone; with the capacity still 0, the first append makes room for
    // records.
    m_block = memAlloc(kBlockFlags, blockBytes(0));
    if (!m_block)
        return CompileLowMemory;
    m_firstEvent = true;
    m_state = State::Building;
    return CompileOk;
}

CompileCode RecordBuilder::append(std::uint16_t message, std::uint16_t paramL, std::uint16_t paramH,
                                  std::uint32_t time) {
    // Also met after an earlier failure has reset the builder, so a caller that goes on after
    // CompileTooManyRecords gets CompileLowMemory from the next append.
    if (m_state != State::Building)
        return CompileLowMemory;
    if (m_count + 1 > kMaxCompiledRecords) {
        reset();
        return CompileTooManyRecords;
    }
    // The block grows one record at a time as far as anyone can see; room is made in larger
    // steps so that a long text does not copy its records over and over.
    if (m_count == m_capacity) {
        // Capacity goes 64, 128, 256 and so on, held to the record limit; the check above
        // guarantees that a full block at the limit never gets here.
        std::uint32_t capacity = m_capacity ? m_capacity * 2 : kFirstCapacity;
        if (capacity > kMaxCompiledRecords)
            capacity = kMaxCompiledRecords;
        if (!memReAlloc(m_block, blockBytes(capacity), kBlockFlags)) {
            reset();
            return CompileLowMemory;
        }
        m_capacity = capacity;
    }
    MacroRecord record{message, paramL, paramH, time};
    auto* bytes = static_cast<std::uint8_t*>(memLock(m_block));
    std::memcpy(bytes + blockBytes(m_count), &record, sizeof(record));
    memUnlock(m_block);
    ++m_count;
    return CompileOk;
}

void RecordBuilder::beginItem() {
    if (m_state != State::Building)
        return;
    // Before the first item there is nothing to count from: the macro starts at once.
    if (m_pendingGap && m_count > 0) {
        // The gap counts from the start of the previous item, not from its end. With an item begun
        // at 1000 that ran to 1200, a gap of 500 starts the next at 1500, while a gap of 50 starts
        // it at 1050 and pulls the item's later records back to 1050, so times never run
        // backwards. The sum is taken in 64 bits and capped, as it could wrap.
        const std::uint64_t wanted = std::uint64_t{m_itemStart} + *m_pendingGap;
        const auto start = static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, UINT32_MAX));
        if (start < m_runningTime) {
            auto* bytes = static_cast<std::uint8_t*>(memLock(m_block));
            for (std::uint32_t index = m_itemRecord; index < m_count; ++index) {
                MacroRecord record;
                std::memcpy(&record, bytes + blockBytes(index), sizeof(record));
                // A timed pause keeps the macro timing in its time, not a moment of the macro.
                if (record.message == WM_RECORDER_TIMEDPAUSE || record.time <= start)
                    continue;
                record.time = start;
                std::memcpy(bytes + blockBytes(index), &record, sizeof(record));
            }
            memUnlock(m_block);
        }
        m_runningTime = start;
    }
    m_pendingGap.reset();
    m_itemStart = m_runningTime;
    m_itemRecord = m_count;
}

CompileCode RecordBuilder::keyPress(std::uint8_t virtualKey, std::uint32_t delay) {
    const std::uint16_t down = m_alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
    const std::uint16_t up = m_alt ? WM_SYSKEYUP : WM_KEYUP;
    const std::uint32_t gap = requestDelay(delay);
    m_firstEvent = false;
    if (CompileCode code = append(down, virtualKey, 1, m_runningTime); code != CompileOk)
        return code;
    // The gap lies between press and release: from 100 with a gap of 20, the key goes down at 100
    // and up at 120, and the next record is stamped 120 too.
    m_runningTime += gap;
    return append(up, virtualKey, 1, m_runningTime);
}

CompileCode RecordBuilder::change(ModifierChange change, bool& held, std::uint16_t pressMessage,
                                  std::uint8_t key, std::uint32_t gap) {
    // Releasing a modifier that is not held writes nothing, which lets releaseAll ask for every
    // release blindly. A press is written even when the key is already held.
    if (change == ModifierChange::None || (change == ModifierChange::Release && !held))
        return CompileOk;
    const bool press = change == ModifierChange::Press;
    if (CompileCode code = append(press ? pressMessage : WM_KEYUP, key, 1, m_runningTime); code != CompileOk)
        return code;
    m_runningTime += gap;
    held = press;
    return CompileOk;
}

// Each record written moves the time on by gap: pressing all three from 100 with a gap of 10
// stamps Shift 100, Ctrl 110 and Alt 120, and leaves the time at 130.
CompileCode RecordBuilder::modifiers(ModifierChange shift, ModifierChange ctrl, ModifierChange alt,
                                     std::uint32_t gap) {
    m_firstEvent = false;
    if (CompileCode code = change(shift, m_shift, WM_KEYDOWN, VK_SHIFT, gap); code != CompileOk)
        return code;
    if (CompileCode code = change(ctrl, m_ctrl, WM_KEYDOWN, VK_CONTROL, gap); code != CompileOk)
        return code;
    return change(alt, m_alt, WM_SYSKEYDOWN, VK_MENU, gap);
}

CompileCode RecordBuilder::altGr(ModifierChange change, std::uint32_t gap) {
    m_firstEvent = false;
    // A second press while AltGr is down is the AltGr already held, as the converter reads a
    // held AltGr's repeated key-down: it would not come back from the text.
    if (change == ModifierChange::Press && m_altGr)
        return CompileOk;
    // The parameter hides the method of the same name, hence the explicit this.
    return this->change(change, m_altGr, WM_KEYDOWN, VK_RMENU, gap);
}

CompileCode RecordBuilder::mouse(std::uint16_t message, std::uint16_t x, std::uint16_t y,
                                 std::uint32_t delay) {
    const std::uint32_t gap = requestDelay(delay);
    m_firstEvent = false;
    if (CompileCode code = append(message, x, y, m_runningTime); code != CompileOk)
        return code;
    m_runningTime += gap;
    return CompileOk;
}

CompileCode RecordBuilder::timedPause(std::uint32_t seconds, std::uint32_t macroTiming) {
    m_firstEvent = false;
    const auto length = static_cast<std::uint16_t>(seconds & 0xFFFF);
    // The time field carries macroTiming instead of the running time, which is why beginItem
    // leaves such records alone. Both parameters hold the low 16 bits of the seconds, so 65537 is
    // stored as 1.
    if (CompileCode code = append(WM_RECORDER_TIMEDPAUSE, length, length, macroTiming); code != CompileOk)
        return code;
    m_runningTime += macroTiming;
    return CompileOk;
}

// With a gap of 0, the releases share one time. They are ordinary records and count towards the
// limit, so this can still fail with CompileTooManyRecords.
CompileCode RecordBuilder::releaseAll() {
    if (CompileCode code = altGr(ModifierChange::Release, 0); code != CompileOk)
        return code;
    return modifiers(ModifierChange::Release, ModifierChange::Release, ModifierChange::Release, 0);
}

CompiledBlock RecordBuilder::take() {
    CompiledBlock result;
    if (m_state != State::Building)
        return result;
    const std::uint32_t size = blockBytes(m_count);
    if (m_capacity != m_count)
        memReAlloc(m_block, size, kBlockFlags);
    auto* bytes = static_cast<std::uint8_t*>(memLock(m_block));
    MacroHeader header{static_cast<std::uint16_t>(m_count), 0, 0};
    std::memcpy(bytes, &header, sizeof(header));
    memUnlock(m_block);
    result = {m_block, size};
    // Ownership passes to the caller here; the handle must be cleared before reset, which would
    // otherwise free the block just returned.
    m_block = 0;
    reset();
    return result;
}

RecordBuilder& libraryRecordBuilder() {
    // Never destroyed: the handle memory it uses may be gone by the time statics are torn down.
    static RecordBuilder* builder = new RecordBuilder;
    return *builder;
}

} // namespace tarv::text
