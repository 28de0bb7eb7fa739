#include "scheduler/engine/event_control.h"

#include "platform/ui/field_exchange.h"
#include "scheduler/engine/date_helpers.h"
#include "scheduler/engine/frequency.h"
#include "scheduler/engine/next_run.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>

namespace tarv {

namespace {

Error refused(std::string message, int kind = kControlRefused) {
    return Error::withMessage(std::move(message), kind);
}

bool readNumber(std::string_view text, std::size_t& at, std::size_t minDigits, std::size_t maxDigits,
                int& value) {
    std::size_t end = at;
    while (end < text.size() && end - at < maxDigits && text[end] >= '0' && text[end] <= '9')
        ++end;
    if (end - at < minDigits)
        return false;
    std::from_chars(text.data() + at, text.data() + end, value);
    at = end;
    return true;
}

bool readSeparator(std::string_view text, std::size_t& at, char separator) {
    if (at >= text.size() || text[at] != separator)
        return false;
    ++at;
    return true;
}

std::string frequencyChoices() {
    std::string choices;
    for (std::string_view name : kFrequencyListOrder) {
        if (!choices.empty())
            choices += ", ";
        choices += name;
    }
    return choices;
}

} // namespace

std::optional<TypedStart> parseTypedStart(std::string_view text) {
    TypedStart start{};
    std::size_t at = 0;
    if (readNumber(text, at, 4, 4, start.year) && readSeparator(text, at, '-') &&
        readNumber(text, at, 1, 2, start.month) && readSeparator(text, at, '-') &&
        readNumber(text, at, 1, 2, start.day) && readSeparator(text, at, ' ') &&
        readNumber(text, at, 1, 2, start.hour) && readSeparator(text, at, ':') &&
        readNumber(text, at, 1, 2, start.minute) && at == text.size())
        return start;
    return std::nullopt;
}

std::string isoLocalTime(std::time_t moment) {
    const std::tm fields = localTime(moment);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", fields.tm_year + 1900,
                  fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
    return text;
}

EventControl::EventControl(CBaseData& data, Clock& clock, ControlHooks hooks)
    : m_data(data), m_clock(clock), m_hooks(std::move(hooks)) {}

std::optional<Error> EventControl::refusedWhileBusy() const {
    if (!m_hooks.busy)
        return std::nullopt;
    if (std::optional<std::string> why = m_hooks.busy())
        return refused(*why);
    return std::nullopt;
}

Result<std::size_t> EventControl::find(std::string_view title) const {
    if (std::optional<std::size_t> index = findEventByTitle(m_data, title))
        return *index;
    return refused("there is no event titled \"" + std::string(title) + "\"", kControlNotFound);
}

Status EventControl::saveAndShow(const std::string& title) {
    m_data.m_bModified = 1;
    Status saved = m_hooks.save ? m_hooks.save() : Status{};
    // The form shows the list as it is in memory, saved or not, as after its own Save Event.
    if (m_hooks.changed)
        m_hooks.changed(title);
    return saved;
}

Result<EventSummary> EventControl::add(const AddRequest& request) {
    if (std::optional<Error> busy = refusedWhileBusy())
        return *busy;
    std::optional<TypedStart> typed = parseTypedStart(request.start);
    if (!typed)
        return refused("the start \"" + request.start + "\" is not of the form YYYY-MM-DD HH:MM");
    std::optional<std::string> frequency =
        std::string(request.frequency.empty() ? "Once" : request.frequency);
    if (!frequencyCode(*frequency))
        return refused("\"" + *frequency + "\" is not a frequency: one of " + frequencyChoices());
    if (request.catchUp && !m_hooks.setCatchUp)
        return refused("catch-up needs the run history, which cannot be opened");

    EventDraft draft;
    draft.title = request.title;
    draft.command = request.command;
    draft.warning = request.warning;
    draft.disabled = request.disabled;
    draft.description = request.description;
    draft.macro = request.macro;
    draft.frequency = frequency;
    // The form's hour is on the 12-hour clock; here it is typed on the 24-hour one, whose range
    // is told in its place.
    const bool hourInRange = typed->hour >= 0 && typed->hour <= 23;
    const TwelveHour twelve = To12Hour(hourInRange ? typed->hour : 0);
    draft.start = {typed->year,   typed->month,
                   typed->day,    hourInRange ? twelve.hour : 0,
                   typed->minute, twelve.pm ? Meridiem::PM : Meridiem::AM};
    if (std::optional<FieldRefusal> field = checkDraftFields(draft)) {
        if (field->field == "hour")
            field->message = ui::formatPrompt(ui::kPromptIntegerRange, {"0", "23"});
        return refused(field->field + ": " + field->message);
    }
    if (draft.title.empty())
        return refused(std::string(kEnterTitle));
    // The form asks whether to overwrite; here nothing is replaced without being removed first.
    if (findEventByTitle(m_data, draft.title))
        return refused("This event already exists.");

    auto created = std::make_unique<CEvent>();
    fillEvent(*created, draft);
    CEvent& event = m_data.addEvent(std::move(created));
    Status catchUpKept =
        m_hooks.setCatchUp ? m_hooks.setCatchUp(event.m_strTitle, request.catchUp) : Status{};
    if (Status saved = saveAndShow(event.m_strTitle); !saved)
        return saved.error();
    if (!catchUpKept)
        return refused("the event was added, but its catch-up choice could not be kept: " +
                       catchUpKept.error().message);
    return summary(event);
}

std::vector<EventSummary> EventControl::list() const {
    std::vector<EventSummary> events;
    events.reserve(m_data.m_events.size());
    // One look into the history for the whole list rather than one for each event.
    std::optional<std::set<std::string>> marked;
    if (m_hooks.catchUpTitles) {
        if (Result<std::vector<std::string>> titles = m_hooks.catchUpTitles())
            marked.emplace(titles->begin(), titles->end());
    }
    for (const auto& event : m_data.m_events) {
        std::optional<bool> catchUp;
        if (marked)
            catchUp = marked->count(event->m_strTitle) > 0;
        events.push_back(summary(*event, catchUp));
    }
    return events;
}

Result<EventSummary> EventControl::show(std::string_view title) const {
    Result<std::size_t> index = find(title);
    if (!index)
        return index.error();
    return summary(*m_data.m_events[*index]);
}

Status EventControl::remove(std::string_view title, std::string_view password) {
    if (std::optional<Error> busy = refusedWhileBusy())
        return *busy;
    Result<std::size_t> index = find(title);
    if (!index)
        return index.error();
    if (m_hooks.passwordIsSet && m_hooks.passwordIsSet() &&
        !(m_hooks.passwordMatches && m_hooks.passwordMatches(password))) {
        if (password.empty())
            return refused("deleting an event needs the password", kControlPasswordRequired);
        return refused(std::string(kPasswordIncorrect));
    }
    CEvent& event = *m_data.m_events[*index];
    if (event.m_bWarningOpen)
        return refused(std::string(kInSnoozeMode));
    const std::string removedTitle = event.m_strTitle;
    m_data.removeEvent(*index);
    // A later event of the same title starts without the choice; failing that is no reason to
    // keep the event.
    if (m_hooks.setCatchUp)
        (void)m_hooks.setCatchUp(removedTitle, false);
    return saveAndShow(removedTitle);
}

Status EventControl::setDisabled(std::string_view title, bool disabled) {
    if (std::optional<Error> busy = refusedWhileBusy())
        return *busy;
    Result<std::size_t> index = find(title);
    if (!index)
        return index.error();
    CEvent& event = *m_data.m_events[*index];
    event.m_bDisabled = disabled ? 1 : 0;
    return saveAndShow(event.m_strTitle);
}

Status EventControl::run(std::string_view title) {
    Result<std::size_t> index = find(title);
    if (!index)
        return index.error();
    if (!m_hooks.run)
        return refused("no tarvex is running to run the event");
    CEvent& event = *m_data.m_events[*index];
    if (event.m_strCommand.empty())
        return refused("\"" + event.m_strTitle + "\" has no command to run");
    m_hooks.run(event);
    return {};
}

Result<std::vector<std::time_t>> EventControl::next(std::string_view title, std::size_t count) const {
    Result<std::size_t> index = find(title);
    if (!index)
        return index.error();
    return nextDueMinutes(*m_data.m_events[*index], m_clock.now(), std::min(count, kMostNextRuns));
}

EventSummary EventControl::summary(const CEvent& event) const {
    return summary(event, std::nullopt);
}

EventSummary EventControl::summary(const CEvent& event, std::optional<bool> catchUp) const {
    EventSummary summary;
    summary.title = event.m_strTitle;
    summary.command = event.m_strCommand;
    summary.macro = event.m_strMacro;
    summary.description = event.m_strDescription;
    if (std::optional<std::string_view> name = frequencyName(event.m_time.m_nFrequency))
        summary.frequency = *name;
    const CEventTime& time = event.m_time;
    char start[64];
    std::snprintf(start, sizeof start, "%04d-%02d-%02dT%02d:%02d:00", time.m_nYear, time.m_nMonth,
                  time.m_nDay, To24Hour(time.m_nHour, time.m_nPM), time.m_nMinute);
    summary.start = start;
    if (std::optional<std::time_t> next = nextDueMinute(event, m_clock.now()))
        summary.nextRun = isoLocalTime(*next);
    summary.disabled = event.m_bDisabled != 0;
    summary.warning = event.m_bWarning != 0;
    if (catchUp) {
        summary.catchUp = *catchUp;
    } else if (m_hooks.catchUp) {
        Result<bool> chosen = m_hooks.catchUp(event.m_strTitle);
        summary.catchUp = chosen && *chosen;
    }
    return summary;
}

} // namespace tarv
