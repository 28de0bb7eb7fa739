// The settings the scheduler takes from its environment, read from each variable's text.
#pragma once

#include <cstdint>
#include <string>

namespace tarv {

struct NumberSetting {
    std::uint32_t value = 0;
    // A sentence for standard error when the text was not usable and the default was taken.
    std::string complaint;
};

// $TARVEX_PASSWORD_KEY: the key of password files in the older scrambled form, 0 to 255, in any
// base strtol reads ("0xA7"). Null or empty: the default key.
NumberSetting passwordKeySetting(const char* text);

// $TARVEX_WINDOW_WAIT: how many seconds an event's macro waits for the window of the program the
// event started, 1 to 3600. Null or empty: 30.
NumberSetting windowWaitSetting(const char* text);

} // namespace tarv
