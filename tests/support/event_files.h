// The data directory a user would have made in the form and the macro editor, written by a test
// before tarvex starts: compiled macros in the macro file, the list in the event file.
#pragma once

#include "platform/core/files.h"
#include "recorder/tarvhook.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/event.h"
#include "scheduler/engine/event_file.h"
#include "scheduler/engine/macro.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

namespace tarv::test {

// The macro text compiled into a slot of the recorder client, and its entry in the list.
inline void addTextMacro(CBaseData& data, std::uint16_t client, const std::string& name, std::string text) {
    std::uint16_t ids[2] = {client, 0};
    std::uint16_t range[2] = {};
    ASSERT_EQ(TEXTTOMACRO(text.data(), ids, range, 0, 0), TTM_OK) << text;
    auto macro = std::make_unique<CMacro>();
    macro->m_strName = name;
    macro->m_nSlot = ids[1];
    data.addMacro(std::move(macro));
}

// A Once event at due that runs command and plays macroName.
inline void addOnceEvent(CBaseData& data, const std::string& title, const std::string& command,
                         const std::string& macroName, std::time_t due) {
    auto event = std::make_unique<CEvent>();
    event->m_strTitle = title;
    event->m_strCommand = command;
    event->m_strMacro = macroName;
    event->m_time.SetFromTime(due);
    data.addEvent(std::move(event));
}

// The client's macros into tarvex.tvm and the list into tarvex.bin, in dataDirectory.
inline void writeDataFiles(const std::filesystem::path& dataDirectory, std::uint16_t client,
                           CBaseData& data) {
    ASSERT_EQ(SAVERECORDFILE(client, (dataDirectory / "tarvex.tvm").c_str()), 1);
    auto stream = writeEventStream(data);
    ASSERT_TRUE(stream.ok());
    ASSERT_TRUE(files::writeFileAtomically((dataDirectory / "tarvex.bin").string(),
                                           std::string(stream->begin(), stream->end()))
                    .ok());
}

} // namespace tarv::test
