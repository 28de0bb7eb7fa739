/*
 * Turns the text of two environment variables into numbers within fixed limits, or into a default
 * and a complaint when the text is unusable.
 */
#include "scheduler/app/environment_settings.h"

#include "scheduler/dialogs/macro_control.h"
#include "scheduler/dialogs/password_file.h"

#include <cstdlib>

namespace tarv {

namespace {

NumberSetting numberSetting(const char* text, int base, long lowest, long highest, std::uint32_t fallback,
                            const std::string& complaint) {
    if (!text || !*text)
        return {fallback, {}};
    char* end = nullptr;
    long number = std::strtol(text, &end, base);
    // Trailing text such as the "s" in "30s" is refused. An overflowing number is too, since
    // strtol then returns a limit of long, outside the range.
    if (*end != '\0' || number < lowest || number > highest)
        return {fallback, complaint + "; using " + std::to_string(fallback)};
    return {static_cast<std::uint32_t>(number), {}};
}

} // namespace

NumberSetting passwordKeySetting(const char* text) {
    // Base 0 reads "0x10" as 16 and "010" as 8.
    return numberSetting(text, 0, 0, 255, kDefaultScrambleKey,
                         "TARVEX_PASSWORD_KEY is not a number from 0 to 255");
}

NumberSetting windowWaitSetting(const char* text) {
    return numberSetting(text, 10, 1, 3600, kStartedWindowWaitMs / 1000,
                         "TARVEX_WINDOW_WAIT is not a number of seconds from 1 to 3600");
}

} // namespace tarv
