// The compiler from the macro text language to a macro block.
#pragma once

#include "recorder/text/record_builder.h"

#include <cstddef>
#include <cstdint>

namespace tarv::text {

inline constexpr std::int16_t kDefaultMacroTiming = 500;

struct CompileResult {
    CompileCode code = CompileOk;
    // For the codes that point into the text: offsets from its start, end exclusive.
    bool hasRange = false;
    std::size_t rangeStart = 0;
    std::size_t rangeEnd = 0;
    // On success the compiled block, owned by the caller.
    CompiledBlock block;
};

// Compiles the NUL-terminated text. The text is written into: the lines of the execute and
// run-macro forms are cut in place. Reads nothing past the text's NUL. On failure the builder is
// left idle and no block is returned.
CompileResult compileMacroText(char* text, std::int16_t macroTiming, RecordBuilder& builder);

} // namespace tarv::text
