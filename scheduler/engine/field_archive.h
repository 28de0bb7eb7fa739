// What a record's Serialize needs from an object archive: one call per field, in stream order,
// that writes the field when storing and reads it otherwise. A failed read or write is kept by
// the archive (later fields are then left alone) and checked by its owner once the object is done.
#pragma once

#include <cstdint>
#include <string>

namespace tarv {

class FieldArchive {
  public:
    virtual ~FieldArchive();

    virtual bool isStoring() const = 0;
    // A double word, as the two's-complement bit pattern of the field.
    virtual void exchange(std::uint32_t& value) = 0;
    // A length-prefixed text.
    virtual void exchange(std::string& text) = 0;

    void exchange(std::int32_t& value) {
        auto bits = static_cast<std::uint32_t>(value);
        exchange(bits);
        if (!isStoring())
            value = static_cast<std::int32_t>(bits);
    }
};

} // namespace tarv
