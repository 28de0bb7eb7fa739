// How the scheduler is found on the session bus. Programs in other languages follow these too;
// the README and tarvex-ctl(1) describe the methods.
#pragma once

#include <string_view>

namespace tarv::control {

inline constexpr std::string_view kBusName = "org.tarvex.Scheduler";
inline constexpr std::string_view kObjectPath = "/org/tarvex/Scheduler";
inline constexpr std::string_view kInterface = "org.tarvex.Scheduler1";

// An event: title, command, macro, description, frequency, start, next run ("" for never),
// disabled, warning, catch-up.
inline constexpr const char* kEventSignature = "(sssssssbbb)";

inline constexpr std::string_view kErrorRefused = "org.tarvex.Scheduler1.Error.Refused";
inline constexpr std::string_view kErrorNotFound = "org.tarvex.Scheduler1.Error.NotFound";
inline constexpr std::string_view kErrorPasswordRequired = "org.tarvex.Scheduler1.Error.PasswordRequired";

} // namespace tarv::control
