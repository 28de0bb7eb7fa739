/*
 * Holds the scheduler's event and macro lists and the one process-wide instance of them. The lists
 * own their entries through unique_ptr, so a pointer or reference to an entry survives the growth
 * of the list but not the entry's removal or clear().
 */
#include "scheduler/engine/base_data.h"

namespace tarv {

namespace {
// The data root is a single instance; the registry entry exists for the stream's class table.
std::unique_ptr<CObject> createNothing() {
    // A null object makes ArchiveReader::readFields report WrongClass, so a stream cannot create a
    // second root.
    return nullptr;
}
} // namespace

const RuntimeClass CBaseData::classCBaseData = {"CBaseData", 1, &createNothing};

CBaseData theBaseData;

CBaseData::~CBaseData() = default;

const RuntimeClass* CBaseData::GetRuntimeClass() const {
    return &classCBaseData;
}

void CBaseData::Serialize(FieldArchive&) {}

CEvent* CBaseData::findEventByRunIdentity(std::uint64_t identity) const {
    for (const auto& event : m_events) {
        if (event->runIdentity() == identity)
            return event.get();
    }
    return nullptr;
}

CEvent& CBaseData::addEvent(std::unique_ptr<CEvent> event) {
    m_events.push_back(std::move(event));
    // The pointer passed in must not be null, as the new entry is dereferenced at once.
    return *m_events.back();
}

bool CBaseData::removeEvent(std::size_t index) {
    if (index >= m_events.size())
        return false;
    m_events.erase(m_events.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

CMacro& CBaseData::addMacro(std::unique_ptr<CMacro> macro) {
    m_macros.push_back(std::move(macro));
    return *m_macros.back();
}

bool CBaseData::removeMacro(std::size_t index) {
    if (index >= m_macros.size())
        return false;
    // Later macros move down by one, so indices noted before the removal no longer fit.
    m_macros.erase(m_macros.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

void CBaseData::clear() {
    // Only the lists are emptied; m_bModified and the other fields keep their values.
    m_events.clear();
    m_macros.clear();
}

} // namespace tarv
