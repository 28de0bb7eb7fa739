// Moves values between a dialog's controls and a program's fields, and validates what the
// user typed with the standard prompts. The first invalid field stops the exchange: its
// prompt is shown, the focus goes to the control and its text is selected.
#pragma once

#include "platform/ui/dialog.h"

#include <string>
#include <string_view>

namespace tarv::ui {

inline constexpr std::string_view kPromptInteger = "Please enter an integer.";
inline constexpr std::string_view kPromptIntegerRange = "Please enter an integer between %1 and %2.";
inline constexpr std::string_view kPromptMaxChars = "Please enter no more than %1 characters.";

enum class Exchange { Load, Save };

class Ui;

class FieldExchange {
  public:
    // The prompts are boxes of ui with caption (the program's title).
    FieldExchange(Ui& ui, DialogWindow& window, Exchange direction, std::string caption);

    bool saving() const { return m_direction == Exchange::Save; }
    bool failed() const { return m_failedControl != 0; }
    int failedControl() const { return m_failedControl; }

    // Each returns false once the exchange has failed, and then touches nothing.
    // maxChars also limits the edit while typing (set on load).
    bool text(int id, std::string& value, int maxChars);
    bool integer(int id, int& value, int minimum, int maximum);
    bool check(int id, bool& value);

  private:
    bool fail(int id, const std::string& prompt);

    Ui& m_ui;
    DialogWindow& m_window;
    Exchange m_direction;
    std::string m_caption;
    int m_failedControl = 0;
};

// "%1", "%2" ... replaced by the arguments in order.
std::string formatPrompt(std::string_view pattern, std::initializer_list<std::string_view> arguments);
// Number of characters (code points) of UTF-8 text.
std::size_t characterCount(std::string_view utf8);
// Reads an integer the way the prompts expect: blanks around an optional sign and digits,
// nothing else. False when that is not what the text holds or it does not fit an int.
bool parseInteger(std::string_view text, int& value);

} // namespace tarv::ui
