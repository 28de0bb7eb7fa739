/*
 * Turns one run of an event into its log text and appends it. The overload without a path finds
 * the data directory and passes control to the other, which formats the record and writes it in
 * one append.
 */
#include "scheduler/engine/event_log.h"

#include "platform/core/clock.h"
#include "platform/core/data_directory.h"
#include "platform/core/files.h"
#include "scheduler/engine/date_helpers.h"
#include "scheduler/engine/event.h"

namespace tarv {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

} // namespace

std::string eventLogPath() {
    return dataFilePath(kEventLogFileName);
}

std::string formatLogRecord(const CEvent& event, std::time_t when) {
    std::tm fields = localTime(when);
    std::string record;
    // The C locale keeps both stamps the same whatever the user's language: 13:05 on 10 July 1995
    // gives "07/10/95" and "01:05 PM".
    for (const std::string& line :
         {event.m_strTitle, event.m_strCommand, formatTime("%m/%d/%y", fields, TimeLocale::C),
          formatTime("%I:%M %p", fields, TimeLocale::C)}) {
        record += line;
        record += kLineEnd;
    }
    return record;
}

Status WriteLogRecord(const CEvent& event, std::time_t when) {
    // A directory error is returned before anything is formatted or written.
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
