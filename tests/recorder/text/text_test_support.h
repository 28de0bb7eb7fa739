// Building macros record by record and reading texts and compiled blocks back, for the text tests.
#pragma once

#include "platform/core/memory.h"
#include "recorder/store/macro_block.h"
#include "recorder/text/macro_to_text.h"
#include "recorder/text/text_compiler.h"

#include <cstring>
#include <string>
#include <vector>

namespace tarv::test {

// Records of an event macro, written as presses and releases of virtual keys.
class Records {
  public:
    // The time stays in force for all records added after it, until the next call; it does not
    // advance by itself.
    Records& at(std::uint32_t time) {
        m_time = time;
        return *this;
    }
    // Each helper below ends here and returns the same object, so calls chain and the records keep
    // the order in which they were written.
    Records& add(std::uint16_t message, std::uint16_t paramL, std::uint16_t paramH = 1) {
        m_records.push_back({message, paramL, paramH, m_time});
        return *this;
    }
    Records& down(std::uint8_t key, std::uint16_t message = WM_KEYDOWN) { return add(message, key); }
    Records& up(std::uint8_t key, std::uint16_t message = WM_KEYUP) { return add(message, key); }
    Records& key(std::uint8_t key) { return down(key).up(key); }
    Records& keys(std::initializer_list<std::uint8_t> list) {
        for (std::uint8_t k : list)
            key(k);
        return *this;
    }
    // Key 0x10 is Shift. It goes down first and up last, so one shifted key makes four records
    // that all carry the same time.
    Records& shifted(std::uint8_t k) { return down(0x10).key(k).up(0x10); }
    Records& mouse(std::uint16_t message, std::uint16_t x, std::uint16_t y) { return add(message, x, y); }
    // The seconds are written to both parameters of the single pause record.
    Records& pause(std::uint16_t seconds) { return add(WM_RECORDER_TIMEDPAUSE, seconds, seconds); }

    const std::vector<MacroRecord>& records() const { return m_records; }

    // Lays the records out as a stored macro: the header with the record count and a zero kind,
    // then the records back to back.
    std::vector<std::uint8_t> block() const {
        std::vector<std::uint8_t> bytes(sizeof(MacroHeader) + m_records.size() * sizeof(MacroRecord));
        MacroHeader header{static_cast<std::uint16_t>(m_records.size()), 0, 0};
        std::memcpy(bytes.data(), &header, sizeof(header));
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!m_records.empty())
            std::memcpy(bytes.data() + sizeof(header), m_records.data(),
                        m_records.size() * sizeof(MacroRecord));
        return bytes;
    }

  private:
    std::vector<MacroRecord> m_records;
    std::uint32_t m_time = 0;
};

// A special block carries raw data instead of records. The buffer starts zeroed and is two bytes
// longer than header and data, so the data is followed by two zero bytes. The count goes into the
// header as given and is not derived from the data.
inline std::vector<std::uint8_t> specialBlock(std::uint32_t kind, const std::string& data,
                                              std::uint16_t count = 0) {
    std::vector<std::uint8_t> bytes(sizeof(MacroHeader) + data.size() + 2, 0);
    MacroHeader header{count, 0, kind};
    std::memcpy(bytes.data(), &header, sizeof(header));
    std::memcpy(bytes.data() + sizeof(header), data.data(), data.size());
    return bytes;
}

struct Text {
    std::string text;
    std::uint32_t blockSize = 0;
    bool cut = false;
};

// Converts, reads the text out of the handed-over block and frees the block as a caller does.
inline Text readText(std::uint32_t result) {
    Text out;
    auto handle = static_cast<MemHandle>(result & 0xFFFF);
    // The high word of the result is a flag: a value other than zero means the text was cut.
    out.cut = (result >> 16) != 0;
    out.blockSize = memSize(handle);
    const char* data = static_cast<const char*>(memLock(handle));
    // The search for the terminator stops at the block size, so a text that lacks one cannot be
    // read past its end.
    if (data)
        out.text.assign(data, strnlen(data, out.blockSize));
    memUnlock(handle);
    memFree(handle);
    return out;
}

// With the default threshold no timing lines are asked for, so tests that compare plain text need
// not allow for them.
inline Text convert(const std::vector<std::uint8_t>& block, std::uint32_t threshold = text::kNoTimingLines,
                    std::uint16_t lineWidth = 100) {
    return readText(text::macroToText(block.data(), block.size(), threshold, lineWidth));
}

inline Text convert(const Records& records, std::uint32_t threshold = text::kNoTimingLines,
                    std::uint16_t lineWidth = 100) {
    return convert(records.block(), threshold, lineWidth);
}

// The conversion with the Shift written as asked, unchecked against the record limit.
inline Text convertWithShift(text::ShiftWords shiftWords, const Records& records,
                             std::uint32_t threshold = text::kNoTimingLines, std::uint16_t lineWidth = 100) {
    const std::vector<std::uint8_t> block = records.block();
    return readText(text::macroToText(block.data(), block.size(), threshold, lineWidth, shiftWords));
}

struct Compiled {
    text::CompileResult result;
    MacroHeader header{};
    std::vector<MacroRecord> records;
    std::vector<std::uint8_t> data; // bytes after the header
    std::string text;               // the text as the compiler left it
};

// Compiles a writable copy and unpacks the block into plain vectors, so tests have no handle to
// free. A failed compile returns early with a zero header and no records, but with result and text
// filled in.
inline Compiled compile(const std::string& source, std::int16_t timing = 500,
                        text::RecordBuilder& builder = text::libraryRecordBuilder()) {
    Compiled out;
    std::vector<char> copy(source.begin(), source.end());
    copy.push_back('\0');
    out.result = text::compileMacroText(copy.data(), timing, builder);
    // The copy is read back after the compile because the compiler may change it in place; the
    // added terminator is left out.
    out.text.assign(copy.data(), copy.size() - 1);
    if (!out.result.block.handle)
        return out;
    const auto* bytes = static_cast<const std::uint8_t*>(memLock(out.result.block.handle));
    std::memcpy(&out.header, bytes, sizeof(MacroHeader));
    // The block size counts the header too, so the data is what remains behind it.
    out.data.assign(bytes + sizeof(MacroHeader), bytes + out.result.block.size);
    // Only ordinary macros hold records. For a special kind the record list stays empty and the
    // test looks at the raw data.
    if (!isSpecialMacroKind(out.header.kind)) {
        out.records.resize(out.header.recordCount);
        if (!out.records.empty())
            std::memcpy(out.records.data(), out.data.data(), out.records.size() * sizeof(MacroRecord));
    }
    memUnlock(out.result.block.handle);
    memFree(out.result.block.handle);
    return out;
}

} // namespace tarv::test
