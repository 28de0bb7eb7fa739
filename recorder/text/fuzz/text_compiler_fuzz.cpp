// Feeds arbitrary texts to the compiler and arbitrary bytes to the converter. The text is copied
// into a block of exactly its length plus the NUL, so any read past the NUL is caught.
#include "platform/core/memory.h"
#include "recorder/store/macro_block.h"
#include "recorder/text/macro_to_text.h"
#include "recorder/text/text_compiler.h"

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace tarv;
using namespace tarv::text;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

void convertAndFree(const std::uint8_t* block, std::size_t size, std::uint32_t threshold,
                    std::uint16_t width) {
    const std::uint32_t result = macroToText(block, size, threshold, width);
    check(result != 0);
    const auto handle = static_cast<MemHandle>(result & 0xFFFF);
    const std::uint32_t blockSize = memSize(handle);
    const char* text = static_cast<const char*>(memLock(handle));
    check(text != nullptr && std::memchr(text, '\0', blockSize) != nullptr);
    check(blockSize <= 32512 || isSpecialMacroKind(reinterpret_cast<const MacroHeader*>(block)->kind));
    memUnlock(handle);
    memFree(handle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t blocksBefore = memBlocksInUse();

    std::unique_ptr<char[]> text(new char[size + 1]);
    std::memcpy(text.get(), data, size);
    text[size] = '\0';
    const std::size_t length = std::strlen(text.get());

    CompileResult result = compileMacroText(text.get(), 500, libraryRecordBuilder());
    check(libraryRecordBuilder().state() == RecordBuilder::State::Idle);
    if (result.hasRange)
        check(result.rangeStart <= result.rangeEnd && result.rangeEnd <= length);
    if (result.code == CompileOk) {
        check(result.block.handle != 0 && result.block.size >= sizeof(MacroHeader));
        auto* bytes = static_cast<const std::uint8_t*>(memLock(result.block.handle));
        MacroHeader header;
        std::memcpy(&header, bytes, sizeof(header));
        if (!isSpecialMacroKind(header.kind)) {
            check(header.recordCount <= kMaxCompiledRecords);
            check(result.block.size == sizeof(MacroHeader) + header.recordCount * sizeof(MacroRecord));
        }
        // The compiled macro goes back to text, with and without timing lines.
        convertAndFree(bytes, result.block.size, kNoTimingLines, 100);
        convertAndFree(bytes, result.block.size, 300, 40);
        memUnlock(result.block.handle);
        memFree(result.block.handle);
    } else {
        check(result.block.handle == 0);
    }

    // The raw bytes as a stored macro, damaged or not.
    if (size >= sizeof(MacroHeader))
        convertAndFree(data, size, size % 2 ? kNoTimingLines : data[size - 1],
                       static_cast<std::uint16_t>(size % 120));

    check(memBlocksInUse() == blocksBefore);
    return 0;
}
