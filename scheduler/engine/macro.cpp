/*
 * Supplies the macro entry's class registration, factory and stored fields.
 */
#include "scheduler/engine/macro.h"

#include "scheduler/engine/field_archive.h"

namespace tarv {

namespace {
std::unique_ptr<CObject> createMacro() {
    return std::make_unique<CMacro>();
}
} // namespace

const RuntimeClass CMacro::classCMacro = {"CMacro", 1, &createMacro};

CMacro::~CMacro() = default;

const RuntimeClass* CMacro::GetRuntimeClass() const {
    return &classCMacro;
}

void CMacro::Serialize(FieldArchive& archive) {
    // Loading reads in this same order, so changing it would misread existing files.
    archive.exchange(m_strName);
    archive.exchange(m_strComment);
    archive.exchange(m_nSlot);
}

} // namespace tarv
