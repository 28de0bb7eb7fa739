// The installer's command line: the dialogs' "-msg" and "-debug", and our own modes
// "--unattended" and "--uninstall".
#pragma once

#include "platform/core/result.h"

#include <optional>
#include <string>
#include <vector>

namespace tarv::setup {

enum class SetupMode { Dialogs, Unattended, Uninstall, Help, Version };

struct SetupCommandLine {
    SetupMode mode = SetupMode::Dialogs;
    bool showMissingSource = false; // -msg
    bool debugSource = false;       // -debug
    std::string destination;
    std::optional<std::string> group;
    bool startup = false;
    std::string passwordFile;
    std::vector<std::string> disks;
};

// The source directory that "-debug" takes instead of the program's own: the second floppy
// drive (drive B), where Debian mounts it; "/media/floppy" is the first one.
inline constexpr std::string_view kDebugSourceDirectory = "/media/floppy1/";

extern const char* const kSetupUsage;

Result<SetupCommandLine> parseSetupCommandLine(const std::vector<std::string>& arguments);

} // namespace tarv::setup
