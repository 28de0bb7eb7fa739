#include "scheduler/engine/event_edits.h"

#include "platform/core/ascii.h"
#include "platform/ui/field_exchange.h"

namespace tarv {

namespace {

std::optional<FieldRefusal> tooLong(const char* field, const std::string& text, int limit) {
    if (ui::characterCount(text) <= static_cast<std::size_t>(limit))
        return std::nullopt;
    return FieldRefusal{field, ui::formatPrompt(ui::kPromptMaxChars, {std::to_string(limit)})};
}

std::optional<FieldRefusal> outOfRange(const char* field, int value, IntegerRange range) {
    if (value >= range.minimum && value <= range.maximum)
        return std::nullopt;
    return FieldRefusal{field, ui::formatPrompt(ui::kPromptIntegerRange, {std::to_string(range.minimum),
                                                                          std::to_string(range.maximum)})};
}

} // namespace

std::optional<FieldRefusal> checkDraftFields(const EventDraft& draft) {
    if (auto refusal = tooLong("command", draft.command, kEventTextLimit))
        return refusal;
    const std::pair<const char*, std::pair<int, IntegerRange>> numbers[] = {
        {"hour", {draft.start.hour, kHourRange}},    {"minute", {draft.start.minute, kMinuteRange}},
        {"month", {draft.start.month, kMonthRange}}, {"year", {draft.start.year, kYearRange}},
        {"day", {draft.start.day, kDayRange}},
    };
    for (const auto& [field, value] : numbers) {
        if (auto refusal = outOfRange(field, value.first, value.second))
            return refusal;
    }
    if (auto refusal = tooLong("description", draft.description, kDescriptionLimit))
        return refusal;
    return tooLong("macro", draft.macro, kMacroNameLimit);
}

std::optional<std::size_t> findEventByTitle(const CBaseData& data, std::string_view title) {
    for (std::size_t i = 0; i < data.m_events.size(); ++i) {
        if (equalsIgnoringCase(data.m_events[i]->m_strTitle, title))
            return i;
    }
    return std::nullopt;
}

void fillEvent(CEvent& event, const EventDraft& draft) {
    event.m_strTitle = draft.title;
    event.m_bDisabled = draft.disabled ? 1 : 0;
    event.m_bWarning = draft.warning ? 1 : 0;
    event.m_strCommand = draft.command;
    event.m_strDescription = draft.description;
    event.m_strMacro = draft.macro;
    BuildPattern(event.m_time, draft.start,
                 draft.frequency ? std::optional<std::string_view>(*draft.frequency) : std::nullopt);
}

} // namespace tarv
