// One entry of the scheduler's macro list; the macro itself lives in the recorder's store.
#pragma once

#include "scheduler/engine/object.h"

#include <cstdint>
#include <string>

namespace tarv {

class CMacro : public CObject {
  public:
    static const RuntimeClass classCMacro;

    CMacro() = default;
    CMacro(const CMacro&) = default;
    CMacro& operator=(const CMacro&) = default;
    ~CMacro() override;

    const RuntimeClass* GetRuntimeClass() const override;
    void Serialize(FieldArchive& archive) override;

    std::string m_strName;
    std::string m_strComment;
    // 1-based slot in the recorder's store; only the low 16 bits reach the library.
    std::int32_t m_nSlot = 0;
};

} // namespace tarv
