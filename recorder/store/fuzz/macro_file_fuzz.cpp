// Feeds arbitrary bytes to the macro-file loader, then turns every macro it stored into text, as
// the editor would. Each input gets a fresh memory service, so a leak shows per input.
#include "platform/core/memory.h"
#include "recorder/store/macro_block.h"
#include "recorder/store/macro_file.h"
#include "recorder/store/macro_store.h"
#include "recorder/store/xglobal_memory.h"
#include "recorder/text/macro_to_text.h"

#include <cstdlib>
#include <string_view>

using namespace tarv;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t blocksBefore = memBlocksInUse();
    {
        rec::XGlobalMemory memory;
        rec::MacroStore store(memory);
        const std::uint16_t client = store.logOn(16, 1);
        check(client != 0);
        const auto index = rec::MacroStore::clientIndex(client);
        check(index.has_value());
        const std::string_view bytes(reinterpret_cast<const char*>(data), size);
        (void)rec::loadMacroBytes(store, client, bytes, "fuzz.tvm");
        for (int slot = 0; slot < store.capacity(*index); ++slot) {
            const XHandle handle = store.slot(*index, slot);
            if (!handle)
                continue;
            const std::uint32_t blockSize = memory.size(handle);
            const auto* block = static_cast<const std::uint8_t*>(store.lockMacro(*index, slot));
            check(block != nullptr);
            const std::uint32_t result = text::macroToText(block, blockSize, text::kNoTimingLines, 100);
            store.unlockMacro(*index, slot);
            check(result != 0);
            memFree(static_cast<MemHandle>(result & 0xFFFF));
        }
        store.freeMacros(client);
    }
    check(memBlocksInUse() == blocksBefore);
    return 0;
}
