#include "scheduler/engine/event_log.h"

#include "platform/core/clock.h"
#include "platform/core/data_directory.h"
#include "platform/core/files.h"
#include "scheduler/engine/event.h"

#include <locale.h>

namespace tarv {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The C locale whatever the desktop's: the toolkit sets the process locale from the
// environment, and many locales have no AM/PM text, which would leave the time ambiguous.
std::string formatTime(const char* format, const std::tm& fields) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    char text[64];
    std::size_t length = cLocale ? strftime_l(text, sizeof text, format, &fields, cLocale)
                                 : std::strftime(text, sizeof text, format, &fields);
    return std::string(text, length);
}

} // namespace

std::string eventLogPath() {
    return dataFilePath(kEventLogFileName);
}

std::string formatLogRecord(const CEvent& event, std::time_t when) {
    std::tm fields = localTime(when);
    std::string record;
    for (const std::string& line : {event.m_strTitle, event.m_strCommand, formatTime("%m/%d/%y", fields),
                                    formatTime("%I:%M %p", fields)}) {
        record += line;
        record += kLineEnd;
    }
    return record;
}

Status WriteLogRecord(const CEvent& event, std::time_t when) {
    Result<std::string> directory = ensureDataDirectory();
    if (!directory)
        return directory.error();
    return WriteLogRecord(event, files::joinPath(*directory, kEventLogFileName), when);
}

Status WriteLogRecord(const CEvent& event, const std::string& logPath, std::time_t when) {
    // A partial record (a full disk) would shift every later record's lines for the viewer;
    // the append cuts it back.
    return files::appendToFile(logPath, formatLogRecord(event, when));
}

} // namespace tarv
