// Text to macro to text to macro: whatever compiles must come back from its own text as the same
// records (messages and parameters; without timing lines the gaps are the macro timing's), and a
// whole-macro form as the same bytes.
#include "platform/core/memory.h"
#include "recorder/store/macro_block.h"
#include "recorder/text/macro_to_text.h"
#include "recorder/text/record_builder.h"
#include "recorder/text/text_compiler.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace tarv;
using namespace tarv::text;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

struct Block {
    bool compiled = false;
    std::vector<std::uint8_t> bytes;
};

Block compile(std::string text) {
    CompileResult result = compileMacroText(text.data(), 500, libraryRecordBuilder());
    if (result.code != CompileOk)
        return {};
    const auto* bytes = static_cast<const std::uint8_t*>(memLock(result.block.handle));
    Block block{true, std::vector<std::uint8_t>(bytes, bytes + result.block.size)};
    memUnlock(result.block.handle);
    memFree(result.block.handle);
    return block;
}

// The text of a block; empty when it had to be cut short.
bool toText(const Block& block, std::string& text) {
    const std::uint32_t result = macroToText(block.bytes.data(), block.bytes.size(), kNoTimingLines, 100);
    check(result != 0);
    const auto handle = static_cast<MemHandle>(result & 0xFFFF);
    text = static_cast<const char*>(memLock(handle));
    memUnlock(handle);
    memFree(handle);
    return (result >> 16) == 0;
}

MacroHeader headerOf(const Block& block) {
    MacroHeader header;
    std::memcpy(&header, block.bytes.data(), sizeof header);
    return header;
}

void checkSameRecords(const Block& first, const Block& second) {
    const MacroHeader a = headerOf(first);
    const MacroHeader b = headerOf(second);
    check(a.kind == b.kind);
    if (isSpecialMacroKind(a.kind)) {
        check(first.bytes == second.bytes);
        return;
    }
    check(a.recordCount == b.recordCount);
    for (std::size_t i = 0; i < a.recordCount; ++i) {
        MacroRecord x, y;
        std::memcpy(&x, first.bytes.data() + sizeof(MacroHeader) + i * sizeof x, sizeof x);
        std::memcpy(&y, second.bytes.data() + sizeof(MacroHeader) + i * sizeof y, sizeof y);
        check(x.message == y.message && x.paramL == y.paramL && x.paramH == y.paramH);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t blocksBefore = memBlocksInUse();
    const std::string input(reinterpret_cast<const char*>(data),
                            strnlen(reinterpret_cast<const char*>(data), size));
    const Block first = compile(input);
    if (first.compiled) {
        std::string text;
        if (toText(first, text)) {
            const Block second = compile(text);
            check(second.compiled);
            checkSameRecords(first, second);
        }
    }
    check(memBlocksInUse() == blocksBefore);
    return 0;
}
