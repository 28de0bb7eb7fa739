#include "recorder/dde/dde_script.h"

#include "platform/core/ascii.h"

#include <optional>

namespace tarv::rec {

namespace {

// In this order the longer keywords win over "_dde", their common start. A missing keyword
// value is the bare "_dde", which does nothing.
struct Keyword {
    std::string_view text;
    std::optional<DdeKeyword> keyword;
};
constexpr Keyword kKeywords[] = {
    {"_ddeDebug", DdeKeyword::Debug},         {"_ddeRequest", DdeKeyword::Request},
    {"_ddePoke", DdeKeyword::Poke},           {"_ddeExecute", DdeKeyword::Execute},
    {"_ddeClipboard", DdeKeyword::Clipboard}, {"_ddeReport", DdeKeyword::Report},
    {"_ddePaste", DdeKeyword::Paste},         {"_dde", std::nullopt},
};

bool keywordAt(std::string_view text, std::size_t pos, std::string_view keyword) {
    return text.size() - pos >= keyword.size() &&
           equalsIgnoringCase(text.substr(pos, keyword.size()), keyword);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool endsToken(char c) {
    return isBlank(c) || c == '\r' || c == '\n';
}

bool takesArguments(DdeKeyword keyword) {
    return keyword == DdeKeyword::Request || keyword == DdeKeyword::Poke || keyword == DdeKeyword::Execute;
}

// Reads service, topic and item from pos and leaves pos after the item. The first two must
// each be followed by a blank somewhere later in the text; a line break alone does not part
// them. False on a parse error.
bool readArguments(std::string_view text, std::size_t& pos, DdeCommand& command) {
    if (pos >= text.size())
        return false;
    std::string* arguments[] = {&command.service, &command.topic, &command.item};
    for (int i = 0; i < 3; ++i) {
        while (pos < text.size() && isBlank(text[pos]))
            ++pos;
        const std::size_t start = pos;
        while (pos < text.size() && !endsToken(text[pos]))
            ++pos;
        *arguments[i] = std::string(cutText(text.substr(start, pos - start), kDdeArgumentLimit));
        if (i == 2)
            break;
        const std::size_t next = text.find_first_of(" \t", start);
        if (next == std::string_view::npos)
            return false;
        pos = next;
    }
    return true;
}

} // namespace

std::string_view cutText(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    std::size_t cut = maxBytes;
    // A continuation byte at the cut means a character started before it: it goes whole. Bytes
    // that are not UTF-8 are cut where the limit falls.
    for (int back = 0; back < 3 && cut > 0 && (byte(cut) & 0xC0) == 0x80; ++back)
        --cut;
    if (cut != maxBytes && (byte(cut) & 0xC0) != 0xC0)
        cut = maxBytes;
    return text.substr(0, cut);
}

DdeScript scanDdeScript(std::string_view text) {
    DdeScript script;
    std::size_t pos = 0;
    while ((pos = text.find("_dde", pos)) != std::string_view::npos) {
        for (const Keyword& keyword : kKeywords) {
            if (!keywordAt(text, pos, keyword.text))
                continue;
            pos += keyword.text.size();
            // The report toggle and the bare prefix let the later keywords try the new position.
            if (!keyword.keyword)
                continue;
            DdeCommand command{*keyword.keyword};
            if (command.keyword == DdeKeyword::Report) {
                script.commands.push_back(command);
                continue;
            }
            if (takesArguments(command.keyword) && !readArguments(text, pos, command)) {
                script.parseError = true;
                return script;
            }
            script.commands.push_back(std::move(command));
            break;
        }
    }
    return script;
}

} // namespace tarv::rec
