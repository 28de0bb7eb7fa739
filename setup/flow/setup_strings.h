// The installer's string table: every message of the flow, with its number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarv::setup {

inline constexpr std::string_view kSetupCaption = "Setup";

inline constexpr int IDS_NO_METER = 1000;
inline constexpr int IDS_NO_MEMORY = 1001;
inline constexpr int IDS_NO_SETUP_INFO = 1002;
inline constexpr int IDS_LOW_DISK_SPACE = 1003;
inline constexpr int IDS_NO_DIRECTORY = 1004;
inline constexpr int IDS_CONFIRM_CANCEL = 1005;
inline constexpr int IDS_NOT_INSTALLED = 1006;
inline constexpr int IDS_INSTALLED_WITH_GROUP = 1009;
inline constexpr int IDS_INSTALLED_WITHOUT_GROUP = 1010;
inline constexpr int IDS_COPY_NO_MEMORY = 1011;
inline constexpr int IDS_NO_DESTINATION_FILE = 1012;
inline constexpr int IDS_INSTALLED = 1014;

// The text of a string; empty for a number the table does not hold.
std::string_view setupString(int number);

// The texts with their arguments filled in.
std::string setupInfoNotFoundText(std::string_view path);
std::string lowDiskSpaceText(char drive, std::uint64_t freeKilobytes, std::uint64_t neededKilobytes);
std::string directoryNotCreatedText(std::string_view directory);

} // namespace tarv::setup
