// Our writer and reader of the object stream the event file is made of: little-endian words
// and double words, length-prefixed texts, and object records whose class is described once
// and then named by index, with one index counter over the whole stream.
#pragma once

#include "scheduler/engine/field_archive.h"
#include "scheduler/engine/object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

inline constexpr std::uint16_t kArchiveNewClassTag = 0xFFFF;
inline constexpr std::uint16_t kArchiveClassTag = 0x8000;
// The highest index a stream can give out.
inline constexpr std::uint32_t kArchiveMaxIndex = 0x7FFE;
// The longest text a length prefix (FF and a word) can carry in this format.
inline constexpr std::size_t kArchiveMaxText = 0xFFFE;
inline constexpr std::size_t kArchiveMaxClassName = 63;

enum class ArchiveError {
    None,
    // Writing: more objects than indices, or a text too long for its length prefix.
    TooManyObjects,
    TextTooLong,
    // Reading: the data ends inside a field, or breaks a rule of the stream.
    Truncated,
    BadSchema,
    BadClassName,
    UnknownClass,
    BadClassIndex,
    BadObjectReference,
    WrongClass,
};

// A sentence for the user (capitalised, without a final period).
std::string_view describe(ArchiveError error);

class ArchiveWriter final : public FieldArchive {
  public:
    bool isStoring() const override { return true; }
    void exchange(std::uint32_t& value) override;
    void exchange(std::string& text) override;
    using FieldArchive::exchange;

    void writeWord(std::uint16_t value);
    // Describes the object's class the first time, names it by index after; then the fields.
    void writeObject(CObject& object);

    ArchiveError error() const { return m_error; }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

  private:
    bool takeIndex(std::uint32_t& index);

    std::vector<std::uint8_t> m_bytes;
    std::vector<std::pair<const RuntimeClass*, std::uint32_t>> m_classIndices;
    std::uint32_t m_nextIndex = 1;
    ArchiveError m_error = ArchiveError::None;
};

class ArchiveReader final : public FieldArchive {
  public:
    explicit ArchiveReader(std::span<const std::uint8_t> data) : m_data(data) {}

    bool isStoring() const override { return false; }
    // After an error every field reads as zero or empty.
    void exchange(std::uint32_t& value) override;
    void exchange(std::string& text) override;
    using FieldArchive::exchange;

    std::uint16_t readWord();
    // Reads one object record, which must be of the expected class. Null for the "no object"
    // record, and on error.
    std::unique_ptr<CObject> readObject(const RuntimeClass& expected);

    ArchiveError error() const { return m_error; }
    bool failed() const { return m_error != ArchiveError::None; }
    std::size_t position() const { return m_position; }

  private:
    // What an index was given to: a class, or an object read (kept for repeated references).
    struct Entry {
        const RuntimeClass* runtimeClass = nullptr;
        const CObject* object = nullptr;
    };

    bool take(std::size_t count, const std::uint8_t*& bytes);
    void fail(ArchiveError error);
    bool giveIndex(Entry entry);
    std::unique_ptr<CObject> readFields(const RuntimeClass& runtimeClass, const RuntimeClass& expected);
    std::unique_ptr<CObject> copyOf(const CObject& object);

    std::span<const std::uint8_t> m_data;
    std::size_t m_position = 0;
    // Entry k - 1 is index k.
    std::vector<Entry> m_entries;
    ArchiveError m_error = ArchiveError::None;
};

} // namespace tarv
