// The exports MACROTOTEXT and TEXTTOMACRO: the text language on the library's macro store.
#include "recorder/tarvhook.h"

#include "recorder/hooks/recorder_command.h"
#include "recorder/store/macro_store.h"
#include "recorder/text/macro_to_text.h"
#include "recorder/text/text_compiler.h"

#include <cstring>

using tarv::rec::MacroStore;
using tarv::rec::macroStore;

namespace {

constexpr std::uint16_t kStoreFlags = tarv::MemFlags::Movable | tarv::MemFlags::ZeroInit;

// Copies the compiled block into the client's first free slot; the compiled block is freed.
std::uint16_t storeCompiled(int clientIndex, tarv::text::CompiledBlock compiled, uint16_t* ids) {
    MacroStore& store = macroStore();
    const int slot = store.firstFreeSlot(clientIndex);
    // With no free slot nothing is allocated; a failed allocation is reported the same way, as
    // CompileNoSlot.
    XHandle handle = slot >= 0 ? store.memory().alloc(kStoreFlags, compiled.size) : 0;
    if (handle) {
        void* target = store.memory().lock(handle);
        const void* source = tarv::memLock(compiled.handle);
        if (target && source)
            std::memcpy(target, source, compiled.size);
        tarv::memUnlock(compiled.handle);
        store.memory().unlock(handle);
        // When either lock failed nothing was copied, so the new handle is given back and not
        // stored.
        if (!target || !source) {
            store.memory().free(handle);
            handle = 0;
        }
    }
    // Freed on success and failure alike, because the caller gave up ownership.
    tarv::memFree(compiled.handle);
    if (!handle)
        return tarv::text::CompileNoSlot;
    // The slot is filled only after the copy is complete. Callers count macros from 1, so slot 0
    // is returned as 1.
    store.setSlot(clientIndex, slot, handle);
    ids[1] = static_cast<uint16_t>(slot + 1);
    return tarv::text::CompileOk;
}

} // namespace

uint32_t MACROTOTEXT(uint16_t client, uint16_t macro, uint32_t timeThreshold, uint16_t lineWidth) {
    if (client == 0)
        return 0;
    MacroStore& store = macroStore();
    // A number that names no stored macro gives an empty text, as macro 0 does.
    const std::optional<int> clientIndex = MacroStore::clientIndex(client);
    // macro counts from 1 and slots from 0; testing for 0 first keeps -1 from reaching the store.
    const XHandle handle = clientIndex && macro ? store.slot(*clientIndex, macro - 1) : 0;
    if (!handle)
        return tarv::text::macroToText(nullptr, 0, timeThreshold, lineWidth);
    // The lock is held until macroToText() has read the block. A failed lock passes on null with
    // size 0 and is not unlocked.
    const auto* block = static_cast<const std::uint8_t*>(store.lockMacro(*clientIndex, macro - 1));
    const std::uint32_t result =
        tarv::text::macroToText(block, block ? store.memory().size(handle) : 0, timeThreshold, lineWidth);
    if (block)
        store.unlockMacro(*clientIndex, macro - 1);
    return result;
}

// ids[0] is the client on entry, and ids[1] receives the macro number on success. The client is
// checked before compiling, so a refused call leaves the text uncut.
uint16_t TEXTTOMACRO(char* text, uint16_t* ids, uint16_t* errorRange, uint16_t, uint16_t) {
    if (!text || !ids)
        return tarv::text::CompileNoSlot;
    const std::optional<int> clientIndex = MacroStore::clientIndex(ids[0]);
    if (!clientIndex || !macroStore().isLoggedOn(*clientIndex))
        return tarv::text::CompileNoSlot;

    // Taken as a signed 16-bit value, so 0xFFFF means -1.
    const auto timing = static_cast<std::int16_t>(tarv::rec::recorderState().macroTiming);
    tarv::text::CompileResult result =
        tarv::text::compileMacroText(text, timing, tarv::text::libraryRecordBuilder());
    if (result.code != tarv::text::CompileOk) {
        // errorRange is optional and stays untouched for codes without a position. Offsets are
        // narrowed to 16 bits.
        if (result.hasRange && errorRange) {
            errorRange[0] = static_cast<uint16_t>(result.rangeStart);
            errorRange[1] = static_cast<uint16_t>(result.rangeEnd);
        }
        return result.code;
    }
    return storeCompiled(*clientIndex, result.block, ids);
}
