/*
 * Implements the event record: creation through its runtime class, copying, and reading or writing
 * its fields through an archive. Construction, copied or not, draws a fresh run identity from one
 * process-wide counter, and the identity is not archived.
 */
#include "scheduler/engine/event.h"

#include "scheduler/engine/field_archive.h"

namespace tarv {

namespace {
std::unique_ptr<CObject> createEvent() {
    return std::make_unique<CEvent>();
}

std::uint64_t nextRunIdentity() {
    // Incremented before use, so the first identity is 1 and 0 is never given out.
    static std::uint64_t counter = 0;
    return ++counter;
}
} // namespace

const RuntimeClass CEvent::classCEvent = {"CEvent", 1, &createEvent};

CEvent::CEvent() : m_nRunIdentity(nextRunIdentity()) {}

CEvent::CEvent(const CEvent& other)
    : CObject(other), m_strDescription(other.m_strDescription), m_strTitle(other.m_strTitle),
      m_strCommand(other.m_strCommand), m_strMacro(other.m_strMacro), m_time(other.m_time),
      m_bDisabled(other.m_bDisabled), m_bWarning(other.m_bWarning), m_bWarningOpen(other.m_bWarningOpen),
      m_nRunIdentity(nextRunIdentity()) {}

// The target keeps its own run identity, so a run held back for it still finds it and uses the
// newly assigned fields.
CEvent& CEvent::operator=(const CEvent& other) {
    m_strDescription = other.m_strDescription;
    m_strTitle = other.m_strTitle;
    m_strCommand = other.m_strCommand;
    m_strMacro = other.m_strMacro;
    m_time = other.m_time;
    m_bDisabled = other.m_bDisabled;
    m_bWarning = other.m_bWarning;
    m_bWarningOpen = other.m_bWarningOpen;
    return *this;
}

CEvent::~CEvent() = default;

const RuntimeClass* CEvent::GetRuntimeClass() const {
    return &classCEvent;
}

void CEvent::Serialize(FieldArchive& archive) {
    // One sequence serves both reading and writing; reordering these calls would make existing
    // event files read into the wrong fields.
    m_time.Serialize(archive);
    archive.exchange(m_strTitle);
    archive.exchange(m_strDescription);
    archive.exchange(m_strCommand);
    archive.exchange(m_bWarning);
    archive.exchange(m_bDisabled);
    archive.exchange(m_strMacro);
    if (!archive.isStoring())
        m_bWarningOpen = 0;
}

} // namespace tarv
