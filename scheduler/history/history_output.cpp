/*
 * Renders history entries as a JSON array or as lines for reading. Both forms share one local time
 * formatter and the stored outcome names. The JSON form sends its texts through an escaper that
 * walks the bytes one UTF-8 sequence at a time. A run without an end gives null for the end fields
 * in JSON, and no duration or output in the text form.
 */
#include "scheduler/history/history_output.h"

#include <cstdio>
#include <ctime>

namespace tarv {

namespace {

// The date takes ten characters, as in 2024-05-01T09:30:00, which puts the T at index 10;
// historyText overwrites that position, so a change of format must keep it in step.
std::string localIso(std::time_t time) {
    std::tm fields{};
    localtime_r(&time, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &fields);
    return text;
}

// The length of the UTF-8 sequence at i, or 0 when the bytes there are not one.
std::size_t sequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char first = byte(i);
    std::size_t length = 0;
    char32_t lowest = 0;
    if (first < 0x80)
        return 1;
    if ((first & 0xE0) == 0xC0) {
        length = 2;
        lowest = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3;
        lowest = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    // Tested before the loop below reads the following bytes, so a sequence cut off by the end of
    // the text is never read past it.
    if (i + length > text.size())
        return 0;
    // Keeps only the payload bits of the first byte: the mask is 0x1F for two bytes, 0x0F for
    // three and 0x07 for four.
    char32_t code = first & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Well-formed bits are not enough: C0 80 decodes to 0, which is below the 0x80 that two bytes
    // must at least encode, and surrogates are not characters of their own.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

std::string number(const std::optional<int>& value) {
    return value ? std::to_string(*value) : "null";
}

} // namespace

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(text, i);
        if (length == 0) {
            out += "\\ufffd";
            // Only one byte is skipped, so the scan picks up again at the next possible character.
            // A text ending in the cut sequence E2 82 yields two replacements.
            ++i;
            continue;
        }
        const char c = text[i];
        if (length > 1) {
            out.append(text.substr(i, length));
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
        i += length;
    }
    return out + "\"";
}

std::string historyJson(const std::vector<HistoryEntry>& entries) {
    std::string out = "[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const HistoryEntry& entry = entries[i];
        out += i == 0 ? "\n  {" : ",\n  {";
        out += "\"title\": " + jsonString(entry.title);
        out += ", \"command\": " + jsonString(entry.command);
        out += ", \"started_at\": " + jsonString(localIso(entry.startedAt));
        out += ", \"outcome\": " + jsonString(outcomeName(entry.outcome));
        out += ", \"error\": " + (entry.error.empty() ? std::string("null") : jsonString(entry.error));
        out += ", \"exit_status\": " + (entry.end ? number(entry.end->exitStatus) : "null");
        out += ", \"signal\": " + (entry.end ? number(entry.end->signal) : "null");
        out += ", \"duration_ms\": " + (entry.end ? std::to_string(entry.end->durationMs) : "null");
        out += ", \"output\": " + (entry.end ? jsonString(entry.end->output) : "null");
        out += std::string(", \"catch_up\": ") + (entry.catchUp ? "true" : "false") + "}";
    }
    // An empty history gives [] on one line; otherwise the closing bracket gets its own line.
    return out + (entries.empty() ? "]\n" : "\n]\n");
}

std::string historyText(const std::vector<HistoryEntry>& entries) {
    std::string out;
    for (const HistoryEntry& entry : entries) {
        // The most telling detail wins: a stored error hides the status, a signal comes before a
        // status, and a status of 0 is shown too.
        std::string what(outcomeName(entry.outcome));
        if (!entry.error.empty())
            what += ": " + entry.error;
        else if (entry.end && entry.end->signal)
            what += ", signal " + std::to_string(*entry.end->signal);
        else if (entry.end && entry.end->exitStatus)
            what += ", status " + std::to_string(*entry.end->exitStatus);
        else if (entry.outcome == RunOutcome::Started && !entry.end)
            what += ", running";
        if (entry.catchUp)
            what += " (catch-up)";
        std::string when = localIso(entry.startedAt);
        when[10] = ' ';
        out += when + "  " + what;
        if (entry.end)
            out += "  " + std::to_string(entry.end->durationMs) + " ms";
        out += "  " + entry.title + "\n";
        if (!entry.end || entry.end->output.empty())
            continue;
        std::size_t start = 0;
        const std::string& output = entry.end->output;
        // A final line break adds no empty line: "a\nb\n" gives two indented lines, since start
        // then equals the size. Blank lines in between are kept.
        while (start < output.size()) {
            std::size_t end = output.find('\n', start);
            if (end == std::string::npos)
                end = output.size();
            out += "    " + output.substr(start, end - start) + "\n";
            start = end + 1;
        }
    }
    return out;
}

} // namespace tarv
