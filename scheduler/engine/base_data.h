// The scheduler's data root: the event list and the macro list, and the process-wide state
// that goes with them.
#pragma once

#include "scheduler/engine/event.h"
#include "scheduler/engine/macro.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tarv {

class CEventForm;

class CBaseData : public CObject {
  public:
    static const RuntimeClass classCBaseData;

    CBaseData() = default;
    CBaseData(const CBaseData&) = delete;
    CBaseData& operator=(const CBaseData&) = delete;
    ~CBaseData() override;

    const RuntimeClass* GetRuntimeClass() const override;
    // The two lists are written object by object by the event file, which knows the tags;
    // the root itself has no fields of its own in the stream.
    void Serialize(FieldArchive& archive) override;

    // The event in the list with that run identity, or nullptr when it has been deleted.
    CEvent* findEventByRunIdentity(std::uint64_t identity) const;
    // Appends and takes ownership; returns the event.
    CEvent& addEvent(std::unique_ptr<CEvent> event);
    // Destroys the event at that index; the rest close up. False for an index out of range.
    bool removeEvent(std::size_t index);
    CMacro& addMacro(std::unique_ptr<CMacro> macro);
    bool removeMacro(std::size_t index);
    // Destroys every event and macro.
    void clear();

    std::vector<std::unique_ptr<CEvent>> m_events;
    std::vector<std::unique_ptr<CMacro>> m_macros;
    CEventForm* m_pMainForm = nullptr;
    std::uint16_t m_bModified = 0;
    std::uintptr_t m_hInstance = 0;
    std::uint16_t m_nRecorderClient = 0;
    std::uint16_t m_nMacroTiming = 0;
};

extern CBaseData theBaseData;

} // namespace tarv
