/*
 * Runs one pass over a dialog's fields in either direction: on load a call writes the program's
 * value into its control, on save it reads the control, checks what was typed and stores it. One
 * list of calls can therefore serve both directions. The calls share the number of the failed
 * control; once it is set, later calls return at once, so the user sees a single prompt, for the
 * first bad field. The free functions at the end do the parsing, counting and prompt building for
 * those checks.
 */
#include "platform/ui/field_exchange.h"

#include "platform/ui/ui.h"

#include <climits>

namespace tarv::ui {

FieldExchange::FieldExchange(Ui& ui, DialogWindow& window, Exchange direction, std::string caption)
    : m_ui(ui), m_window(window), m_direction(direction), m_caption(std::move(caption)) {}

// id must not be 0, which failed() reads as no failure so far.
bool FieldExchange::fail(int id, const std::string& prompt) {
    messageBox(m_ui, m_window.hwnd(), prompt, m_caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
    m_window.setFocus(id);
    m_window.selectAll(id);
    m_failedControl = id;
    return false;
}

bool FieldExchange::text(int id, std::string& value, int maxChars) {
    if (failed())
        return false;
    if (!saving()) {
        m_window.setText(id, value);
        m_window.setLimit(id, maxChars);
        return true;
    }
    std::string typed = m_window.text(id);
    // Characters are counted, not bytes, so "é" uses up one of maxChars although it takes two
    // bytes; a maxChars of 0 or less skips the check.
    if (maxChars > 0 && characterCount(typed) > static_cast<std::size_t>(maxChars))
        return fail(id, formatPrompt(kPromptMaxChars, {std::to_string(maxChars)}));
    value = std::move(typed);
    return true;
}

bool FieldExchange::integer(int id, int& value, int minimum, int maximum) {
    if (failed())
        return false;
    if (!saving()) {
        m_window.setText(id, std::to_string(value));
        return true;
    }
    int typed = 0;
    if (!parseInteger(m_window.text(id), typed))
        return fail(id, std::string(kPromptInteger));
    value = typed;
    if (typed < minimum || typed > maximum)
        return fail(id,
                    formatPrompt(kPromptIntegerRange, {std::to_string(minimum), std::to_string(maximum)}));
    return true;
}

bool FieldExchange::check(int id, bool& value) {
    if (failed())
        return false;
    if (saving())
        value = m_window.isChecked(id);
    else
        m_window.setChecked(id, value);
    return true;
}

std::string formatPrompt(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
    std::string result;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // "%1 and %2" with the single argument "5" gives "5 and %2": a placeholder without an
        // argument is copied as it stands.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            std::size_t index = static_cast<std::size_t>(pattern[i + 1] - '1');
            if (index < arguments.size()) {
                result += *(arguments.begin() + index);
                ++i;
                continue;
            }
        }
        result += pattern[i];
    }
    return result;
}

std::size_t characterCount(std::string_view utf8) {
    std::size_t count = 0;
    for (unsigned char c : utf8) {
        // Continuation bytes have the form 10xxxxxx; skipping them counts a character once,
        // however many bytes it takes.
        if ((c & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

bool parseInteger(std::string_view text, int& value) {
    std::size_t i = 0;
    auto blank = [&](std::size_t at) { return at < text.size() && (text[at] == ' ' || text[at] == '\t'); };
    while (blank(i))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long number = 0;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        number = number * 10 + (text[i++] - '0');
        // One above INT_MAX passes here because it is the magnitude of INT_MIN; the sign decides
        // below. Leaving at once also keeps a long run of digits from overflowing number.
        if (number > static_cast<long long>(INT_MAX) + 1)
            return false;
        ++digits;
    }
    while (blank(i))
        ++i;
    if (digits == 0 || i != text.size())
        return false;
    if (negative)
        number = -number;
    if (number > INT_MAX || number < INT_MIN)
        return false;
    value = static_cast<int>(number);
    return true;
}

} // namespace tarv::ui
