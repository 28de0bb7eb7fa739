/*
 * Converts macro texts between the line breaks of the macro language and those of an editor, and
 * reads and writes the export format built on them. fileLines does the splitting for both
 * directions, so a last line counts the same with or without its line break. writeExport and
 * parseExport are a pair: the marks and the "@" doubling in one must match what the other takes
 * off. The functions share no state, and byte offsets turn into line and column in positionOf
 * alone.
 */
#include "tools/macro/macro_text.h"

namespace tarv::macrotool {

namespace {

// The views point into the text given, which must outlive them. "a\nb" and "a\nb\n" both give two
// lines, "a\n\n" gives "a" and an empty line, and an empty text gives none.
std::vector<std::string_view> fileLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The space at the end is part of the first two words, so "@macros" does not match. "@end" has to
// be the whole line.
constexpr std::string_view kMacroWord = "@macro ";
constexpr std::string_view kCommentWord = "@comment ";
constexpr std::string_view kEndWord = "@end";

std::string lineError(int line, std::string_view message) {
    return "line " + std::to_string(line) + ": " + std::string(message);
}

} // namespace

std::string fileTextToMacroText(std::string_view fileText) {
    std::vector<std::string_view> lines = fileLines(fileText);
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += lines[i];
    }
    return text;
}

std::string macroTextToFileText(std::string_view macroText) {
    std::string text;
    text.reserve(macroText.size() + 1);
    for (std::size_t i = 0; i < macroText.size(); ++i) {
        // Drops a CR only where an LF follows; a lone CR is part of the text and stays.
        if (macroText[i] == '\r' && i + 1 < macroText.size() && macroText[i + 1] == '\n')
            continue;
        text += macroText[i];
    }
    text += '\n';
    return text;
}

Position positionOf(std::string_view macroText, std::size_t offset) {
    Position position;
    offset = std::min(offset, macroText.size());
    for (std::size_t i = 0; i < offset; ++i) {
        unsigned char c = static_cast<unsigned char>(macroText[i]);
        if (c == '\n') {
            ++position.line;
            position.column = 1;
        } else if (c == '\r' && i + 1 < macroText.size() && macroText[i + 1] == '\n') {
            // Part of the line break, not a column.
        } else if ((c & 0xC0) != 0x80) {
            ++position.column;
        }
    }
    return position;
}

std::string writeExport(const std::vector<ExportedMacro>& macros) {
    std::string out =
        "# Tarvex Plus macros; tarvex-macro import reads this file back.\n"
        "# Each macro runs from \"@macro NAME\" to \"@end\"; the line break before \"@end\" is not\n"
        "# typed. A text line that begins with \"@\" is written with one more \"@\" in front.\n";
    for (const ExportedMacro& macro : macros) {
        out += '\n';
        out += kMacroWord;
        out += macro.name;
        out += '\n';
        if (!macro.comment.empty()) {
            out += kCommentWord;
            out += macro.comment;
            out += '\n';
        }
        // Kept in a named variable because the lines below are views into it. An empty macro
        // becomes one blank line here, which parseExport turns back into an empty text.
        std::string fileText = macroTextToFileText(macro.text);
        for (std::string_view line : fileLines(fileText)) {
            // Without the doubling, a text line "@end" would close the macro early, and a first
            // line "@comment x" would be taken for its comment. "@end" is written as "@@end".
            if (!line.empty() && line.front() == '@')
                out += '@';
            out += line;
            out += '\n';
        }
        out += kEndWord;
        out += '\n';
    }
    return out;
}

Result<std::vector<ExportedMacro>> parseExport(std::string_view fileText) {
    std::vector<ExportedMacro> macros;
    std::vector<std::string_view> lines = fileLines(fileText);
    std::size_t i = 0;
    while (i < lines.size()) {
        std::string_view line = lines[i];
        int number = static_cast<int>(i) + 1;
        ++i;
        if (line.empty() || line.front() == '#')
            continue;
        if (!line.starts_with(kMacroWord))
            return Error::withMessage(
                lineError(number, "expected \"@macro NAME\", found \"" + std::string(line) + "\""));
        ExportedMacro macro;
        macro.name = std::string(line.substr(kMacroWord.size()));
        if (macro.name.empty())
            return Error::withMessage(lineError(number, "the macro has no name"));
        // The comment is looked for directly under the "@macro" line. Further down, a line that
        // starts this way is an error like other single "@" lines.
        if (i < lines.size() && lines[i].starts_with(kCommentWord))
            macro.comment = std::string(lines[i++].substr(kCommentWord.size()));
        macro.firstLine = static_cast<int>(i) + 1;
        std::string body;
        bool ended = false;
        bool first = true;
        while (i < lines.size()) {
            std::string_view text = lines[i++];
            // Tested before the "@" is taken off, so "@@end" is text and ends nothing. One "@"
            // goes from each doubled line: "@@@x" becomes "@@x".
            if (text == kEndWord) {
                ended = true;
                break;
            }
            if (text.starts_with("@@"))
                text.remove_prefix(1);
            else if (!text.empty() && text.front() == '@')
                return Error::withMessage(lineError(
                    static_cast<int>(i), "unknown line \"" + std::string(text) +
                                             "\" (write \"@@\" for a text line that begins with \"@\")"));
            // Asking whether body is empty would not do here: after a blank first line it still
            // is, and that line would be lost.
            if (!first)
                body += "\r\n";
            body += text;
            first = false;
        }
        if (!ended)
            return Error::withMessage(lineError(number, "the macro \"" + macro.name + "\" has no \"@end\""));
        macro.text = std::move(body);
        macros.push_back(std::move(macro));
    }
    return macros;
}

} // namespace tarv::macrotool
