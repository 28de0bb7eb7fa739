/*
 * Gives records their default behaviour and finds a registered class by name, through which an
 * empty object can be created and then filled by Serialize.
 */
#include "scheduler/engine/object.h"

#include "scheduler/engine/base_data.h"
#include "scheduler/engine/field_archive.h"

#include <array>
#include <cstdio>

namespace tarv {

FieldArchive::~FieldArchive() = default;

CObject::~CObject() = default;

void CObject::Serialize(FieldArchive&) {}

bool CObject::AssertValid() const {
    return GetRuntimeClass() != nullptr;
}

// Needs a non-null runtime class, the condition AssertValid tests.
void CObject::Dump(std::string& out) const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    out += "a ";
    out += GetRuntimeClass()->className;
    out += " at ";
    out += address;
    out += '\n';
}

const RuntimeClass* findRuntimeClass(std::string_view className) {
    // A new record class must be added here, or looking up its name returns nullptr.
    static const std::array<const RuntimeClass*, 4> registered = {
        &CEvent::classCEvent, &CMacro::classCMacro, &CEventTime::classCEventTime, &CBaseData::classCBaseData};
    for (const RuntimeClass* runtimeClass : registered) {
        if (className == runtimeClass->className)
            return runtimeClass;
    }
    return nullptr;
}

} // namespace tarv
