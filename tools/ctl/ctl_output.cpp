#include "tools/ctl/ctl_output.h"

#include "scheduler/engine/utf8_text.h"

#include <algorithm>
#include <cstdio>

namespace tarv::ctl {

std::string jsonString(std::string_view text) {
    std::string json = "\"";
    for (char c : validUtf8(text)) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            json += "\\\"";
            break;
        case '\\':
            json += "\\\\";
            break;
        case '\n':
            json += "\\n";
            break;
        case '\r':
            json += "\\r";
            break;
        case '\t':
            json += "\\t";
            break;
        default:
            if (byte < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                json += escaped;
            } else {
                json += c;
            }
        }
    }
    return json + "\"";
}

namespace {

const char* jsonBool(bool value) {
    return value ? "true" : "false";
}

std::string flags(const EventSummary& event) {
    std::string text;
    if (event.disabled)
        text += 'd';
    if (event.warning)
        text += 'w';
    if (event.catchUp)
        text += 'c';
    return text.empty() ? "-" : text;
}

// "2027-01-03T09:30:00" as "2027-01-03 09:30".
std::string shortTime(const std::string& iso) {
    if (iso.size() < 16)
        return iso;
    std::string text = iso.substr(0, 16);
    text[10] = ' ';
    return text;
}

} // namespace

std::string eventJson(const EventSummary& event, Description description) {
    std::string json =
        "{\"title\": " + jsonString(event.title) + ", \"command\": " + jsonString(event.command) +
        ", \"macro\": " + jsonString(event.macro) + ", \"frequency\": " + jsonString(event.frequency) +
        ", \"start\": " + jsonString(event.start) +
        ", \"next_run\": " + (event.nextRun.empty() ? "null" : jsonString(event.nextRun)) +
        ", \"disabled\": " + jsonBool(event.disabled) + ", \"warning\": " + jsonBool(event.warning) +
        ", \"catch_up\": " + jsonBool(event.catchUp);
    if (description == Description::Included)
        json += ", \"description\": " + jsonString(event.description);
    return json + "}";
}

std::string eventsJson(const std::vector<EventSummary>& events) {
    if (events.empty())
        return "[]\n";
    std::string json = "[\n";
    for (std::size_t i = 0; i < events.size(); ++i)
        json += "  " + eventJson(events[i], Description::Left) + (i + 1 < events.size() ? ",\n" : "\n");
    return json + "]\n";
}

std::string eventsText(const std::vector<EventSummary>& events) {
    std::size_t frequencyWidth = 9;
    for (const EventSummary& event : events)
        frequencyWidth = std::max(frequencyWidth, event.frequency.size());
    std::string text;
    for (const EventSummary& event : events) {
        std::string next = event.nextRun.empty() ? "never" : shortTime(event.nextRun);
        next.resize(std::max<std::size_t>(next.size(), 16), ' ');
        std::string frequency = event.frequency;
        frequency.resize(frequencyWidth, ' ');
        std::string flag = flags(event);
        flag.resize(3, ' ');
        text += next + "  " + frequency + "  " + flag + "  " + event.title + "\n";
    }
    return text;
}

std::string eventText(const EventSummary& event) {
    std::string text;
    auto line = [&](const char* name, const std::string& value) {
        text += std::string(name) + ": " + value + "\n";
    };
    line("title", event.title);
    line("command", event.command);
    line("start", shortTime(event.start));
    line("frequency", event.frequency);
    line("next run", event.nextRun.empty() ? "never" : shortTime(event.nextRun));
    line("macro", event.macro);
    line("description", event.description);
    line("disabled", event.disabled ? "yes" : "no");
    line("warning", event.warning ? "yes" : "no");
    line("catch-up", event.catchUp ? "yes" : "no");
    return text;
}

} // namespace tarv::ctl
