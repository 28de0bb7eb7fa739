// The serialisable object base of the scheduler's records and their registration by class name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tarv {

class CObject;
class FieldArchive;

// A registered record class: the name and schema number written to the event file, and how
// to make an empty object of it when the file is read (nullptr for the data root, which is
// never read as an object of its own).
struct RuntimeClass {
    const char* className;
    std::uint16_t schema;
    std::unique_ptr<CObject> (*createObject)();
};

// The registered class of that exact name, or nullptr.
const RuntimeClass* findRuntimeClass(std::string_view className);

class CObject {
  public:
    virtual const RuntimeClass* GetRuntimeClass() const = 0;
    virtual ~CObject();
    // Errors are kept by the archive; its owner checks them once the object is done.
    virtual void Serialize(FieldArchive& archive);
    virtual bool AssertValid() const;
    // Appends a one-line description for diagnostics.
    virtual void Dump(std::string& out) const;

    bool IsKindOf(const RuntimeClass* runtimeClass) const { return GetRuntimeClass() == runtimeClass; }

  protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

} // namespace tarv
