/*
 * Writes and reads the event file's object stream. writeObject emits a class tag and lets the
 * object's Serialize pass its fields to exchange; readObject resolves the tag, creates the object
 * and runs the same Serialize in the other direction. Both sides must give out indices in the same
 * order, one to a class when it is described and one to each object before its fields, or later
 * references point to the wrong entry. Errors are recorded, not thrown, so callers have to check
 * error() before using the result.
 */
#include "scheduler/engine/archive.h"

#include <algorithm>

namespace tarv {

std::string_view describe(ArchiveError error) {
    switch (error) {
    case ArchiveError::None:
        return "No error";
    case ArchiveError::TooManyObjects:
        return "There are too many events and macros to be saved";
    case ArchiveError::TextTooLong:
        return "An event or macro text is too long to be saved";
    case ArchiveError::Truncated:
        return "The file ends inside a record";
    case ArchiveError::BadSchema:
        return "A class in the file has a schema other than 1";
    case ArchiveError::BadClassName:
        return "A class name in the file is too long";
    case ArchiveError::UnknownClass:
        return "The file names a class other than CEvent and CMacro";
    case ArchiveError::BadClassIndex:
        return "A record names a class the file has not described";
    case ArchiveError::BadObjectReference:
        return "A record refers to an object the file has not given";
    case ArchiveError::WrongClass:
        return "A record holds an object of the wrong class";
    }
    return "The file breaks the event file's format";
}

namespace {

// As a length byte this value announces a word with the real length, so the one-byte form ends at
// 254.
constexpr std::uint8_t kLongTextMark = 0xFF;

void appendWord(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

} // namespace

void ArchiveWriter::exchange(std::uint32_t& value) {
    // Lowest byte first: 0x00012345 is stored as 45 23 01 00.
    for (int shift = 0; shift < 32; shift += 8)
        m_bytes.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

void ArchiveWriter::exchange(std::string& text) {
    // Nothing is written for such a text, not even a length, so the bytes are no valid stream once
    // the error is set.
    if (text.size() > kArchiveMaxText) {
        m_error = ArchiveError::TextTooLong;
        return;
    }
    // A length of 254 is stored as FE, 255 as FF FF 00 and 300 as FF 2C 01.
    if (text.size() < kLongTextMark) {
        m_bytes.push_back(static_cast<std::uint8_t>(text.size()));
    } else {
        m_bytes.push_back(kLongTextMark);
        appendWord(m_bytes, static_cast<std::uint16_t>(text.size()));
    }
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
}

void ArchiveWriter::writeWord(std::uint16_t value) {
    appendWord(m_bytes, value);
}

bool ArchiveWriter::takeIndex(std::uint32_t& index) {
    // The limit keeps the high bit free for kArchiveClassTag. Even the highest class index gives
    // 0x8000 | 0x7FFE = 0xFFFE, which cannot be mistaken for the new-class tag 0xFFFF.
    if (m_nextIndex > kArchiveMaxIndex) {
        m_error = ArchiveError::TooManyObjects;
        return false;
    }
    index = m_nextIndex++;
    return true;
}

void ArchiveWriter::writeObject(CObject& object) {
    if (m_error != ArchiveError::None)
        return;
    const RuntimeClass* runtimeClass = object.GetRuntimeClass();
    // Classes are told apart by the address of their RuntimeClass, so each class must return the
    // same one every time.
    auto known = std::find_if(m_classIndices.begin(), m_classIndices.end(),
                              [&](const auto& entry) { return entry.first == runtimeClass; });
    if (known == m_classIndices.end()) {
        std::uint32_t classIndex = 0;
        // The class takes its index before the object does. In a fresh stream the first object's
        // class gets 1 and the object 2; a second object of that class is written with tag 0x8001
        // and gets 3.
        if (!takeIndex(classIndex))
            return;
        m_classIndices.emplace_back(runtimeClass, classIndex);
        std::string_view name = runtimeClass->className;
        writeWord(kArchiveNewClassTag);
        writeWord(runtimeClass->schema);
        writeWord(static_cast<std::uint16_t>(name.size()));
        m_bytes.insert(m_bytes.end(), name.begin(), name.end());
    } else {
        writeWord(static_cast<std::uint16_t>(kArchiveClassTag | known->second));
    }
    // The number itself is not stored; taking it keeps the counter in step with the reader's
    // entries.
    std::uint32_t objectIndex = 0;
    if (!takeIndex(objectIndex))
        return;
    object.Serialize(*this);
}

bool ArchiveReader::take(std::size_t count, const std::uint8_t*& bytes) {
    if (failed())
        return false;
    // Comparing with the bytes left, instead of adding count to the position, cannot overflow, as
    // the position never passes the end.
    if (count > m_data.size() - m_position) {
        fail(ArchiveError::Truncated);
        return false;
    }
    bytes = m_data.data() + m_position;
    m_position += count;
    return true;
}

void ArchiveReader::fail(ArchiveError error) {
    // The first error is kept, since later ones may only follow from it.
    if (m_error == ArchiveError::None)
        m_error = error;
}

void ArchiveReader::exchange(std::uint32_t& value) {
    const std::uint8_t* bytes = nullptr;
    value = 0;
    if (!take(4, bytes))
        return;
    value = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
            static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint16_t ArchiveReader::readWord() {
    const std::uint8_t* bytes = nullptr;
    if (!take(2, bytes))
        return 0;
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

void ArchiveReader::exchange(std::string& text) {
    text.clear();
    const std::uint8_t* bytes = nullptr;
    if (!take(1, bytes))
        return;
    std::size_t length = bytes[0];
    // If the word is cut off, readWord returns 0 and records the error, so the next take fails and
    // the text stays empty.
    if (length == kLongTextMark)
        length = readWord();
    // The length is checked against what is left before anything is allocated for it.
    if (!take(length, bytes))
        return;
    text.assign(reinterpret_cast<const char*>(bytes), length);
}

bool ArchiveReader::giveIndex(Entry entry) {
    // Entry k - 1 is index k, so this stops after index 0x7FFE, the same limit as the writer's.
    if (m_entries.size() >= kArchiveMaxIndex) {
        fail(ArchiveError::TooManyObjects);
        return false;
    }
    m_entries.push_back(entry);
    return true;
}

std::unique_ptr<CObject> ArchiveReader::readObject(const RuntimeClass& expected) {
    std::uint16_t tag = readWord();
    // Tag 0 is the "no object" record and sets no error, so a caller tells the two null results
    // apart with failed().
    if (failed() || tag == 0)
        return nullptr;
    if (tag == kArchiveNewClassTag) {
        std::uint16_t schema = readWord();
        std::uint16_t nameLength = readWord();
        if (failed())
            return nullptr;
        if (nameLength > kArchiveMaxClassName) {
            fail(ArchiveError::BadClassName);
            return nullptr;
        }
        const std::uint8_t* name = nullptr;
        if (!take(nameLength, name))
            return nullptr;
        const RuntimeClass* runtimeClass =
            findRuntimeClass(std::string_view(reinterpret_cast<const char*>(name), nameLength));
        if (!runtimeClass) {
            fail(ArchiveError::UnknownClass);
            return nullptr;
        }
        if (schema != runtimeClass->schema) {
            fail(ArchiveError::BadSchema);
            return nullptr;
        }
        // The class entry goes in before readFields adds the object's, matching the order in
        // writeObject.
        if (!giveIndex({runtimeClass, nullptr}))
            return nullptr;
        return readFields(*runtimeClass, expected);
    }
    // This test has to follow the one for the new-class tag, because 0xFFFF has the high bit set
    // too.
    if (tag & kArchiveClassTag) {
        std::size_t classIndex = tag & ~kArchiveClassTag;
        // Tag 0x8001 means index 1, entry 0. Index 0 is not given out, and an entry without a
        // runtimeClass belongs to an object.
        if (classIndex == 0 || classIndex > m_entries.size() || !m_entries[classIndex - 1].runtimeClass) {
            fail(ArchiveError::BadClassIndex);
            return nullptr;
        }
        return readFields(*m_entries[classIndex - 1].runtimeClass, expected);
    }
    // Our writer never repeats an object, but the format allows it; the lists own their
    // entries, so a repeat becomes a copy.
    if (tag > m_entries.size() || !m_entries[tag - 1].object) {
        fail(ArchiveError::BadObjectReference);
        return nullptr;
    }
    const CObject& repeated = *m_entries[tag - 1].object;
    if (repeated.GetRuntimeClass() != &expected) {
        fail(ArchiveError::WrongClass);
        return nullptr;
    }
    return copyOf(repeated);
}

std::unique_ptr<CObject> ArchiveReader::readFields(const RuntimeClass& runtimeClass,
                                                   const RuntimeClass& expected) {
    if (&runtimeClass != &expected) {
        fail(ArchiveError::WrongClass);
        return nullptr;
    }
    std::unique_ptr<CObject> object = runtimeClass.createObject();
    if (!object) {
        fail(ArchiveError::WrongClass);
        return nullptr;
    }
    // The object is entered before its fields are read, as the writer numbers it. The entry is a
    // bare pointer, so objects already returned must stay alive while further records are read. An
    // object dropped after a failure is not looked up again, because readObject stops at the
    // recorded error.
    if (!giveIndex({nullptr, object.get()}))
        return nullptr;
    object->Serialize(*this);
    if (failed())
        return nullptr;
    return object;
}

std::unique_ptr<CObject> ArchiveReader::copyOf(const CObject& object) {
    // Storing does not change the object; Serialize is one function for both directions.
    ArchiveWriter fields;
    // The fields go through a temporary stream in memory, so the copy holds exactly what Serialize
    // stores. It gets no index of its own.
    const_cast<CObject&>(object).Serialize(fields);
    std::unique_ptr<CObject> copy = object.GetRuntimeClass()->createObject();
    ArchiveReader reader(fields.bytes());
    copy->Serialize(reader);
    if (fields.error() != ArchiveError::None || reader.failed()) {
        fail(ArchiveError::BadObjectReference);
        return nullptr;
    }
    return copy;
}

} // namespace tarv
