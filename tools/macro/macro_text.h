// Macro texts as files a user keeps: editor line breaks, positions for error messages, and the
// export format that holds a whole macro file as text.
#pragma once

#include "platform/core/result.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::macrotool {

// A file's text (LF or CR LF lines) as the macro language's text (CR LF lines). The line break
// that ends the file's last line is not part of the macro, so a file that ends with Enter ends
// with an empty line.
std::string fileTextToMacroText(std::string_view fileText);
// The inverse: LF lines, with one line break after the last line.
std::string macroTextToFileText(std::string_view macroText);

struct Position {
    int line = 1;
    int column = 1; // in characters, not bytes
    bool operator==(const Position&) const = default;
};
// Where a byte offset of a macro text lies; an offset past the end is the end.
Position positionOf(std::string_view macroText, std::size_t offset);

struct ExportedMacro {
    // A name from the event file, or "#N" for a stored macro that no name refers to.
    std::string name;
    std::string comment;
    // In the macro language: CR LF lines.
    std::string text;
    // The export file's line that holds the text's first line.
    int firstLine = 0;
};

// Every macro in order, each as
//   @macro NAME
//   @comment TEXT        (only when there is a comment)
//   the text's lines     (a line that begins with "@" gets one more "@" in front)
//   @end
std::string writeExport(const std::vector<ExportedMacro>& macros);
// The export format back; lines outside a macro that are blank or begin with "#" are comments.
// An error names the line it found.
Result<std::vector<ExportedMacro>> parseExport(std::string_view fileText);

} // namespace tarv::macrotool
