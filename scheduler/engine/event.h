// One scheduled event.
#pragma once

#include "scheduler/engine/event_time.h"

#include <cstdint>
#include <string>

namespace tarv {

class CEvent : public CObject {
  public:
    static const RuntimeClass classCEvent;

    CEvent();
    // A copy is another event: it gets its own run identity.
    CEvent(const CEvent& other);
    CEvent& operator=(const CEvent& other);
    ~CEvent() override;

    const RuntimeClass* GetRuntimeClass() const override;
    // The warning-open flag is memory only: cleared on reading, never written.
    void Serialize(FieldArchive& archive) override;

    // Unique within the process for the event's lifetime, so a held-back run can find its event
    // again without keeping a pointer that a deletion would leave dangling.
    std::uint64_t runIdentity() const { return m_nRunIdentity; }

    std::string m_strDescription;
    std::string m_strTitle;
    std::string m_strCommand;
    std::string m_strMacro;
    CEventTime m_time;
    std::int32_t m_bDisabled = 0;
    std::int32_t m_bWarning = 0;
    std::int16_t m_bWarningOpen = 0;

  private:
    std::uint64_t m_nRunIdentity;
};

} // namespace tarv
