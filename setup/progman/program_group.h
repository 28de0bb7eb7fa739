// The Program Manager step of the installer: the command strings, the command lines and
// icon paths of the items, and the order in which the commands go to the server.
#pragma once

#include "setup/flow/front_end.h"
#include "setup/inf/setup_info.h"

#include <memory>
#include <string>
#include <string_view>

namespace tarv::setup {

// One conversation with the Program Manager server (service and topic "PROGMAN").
class ProgmanConversation {
  public:
    virtual ~ProgmanConversation();
    // True when the server acknowledged the command positively.
    virtual bool execute(std::string_view command) = 0;
};

inline constexpr std::string_view kStartupGroupCommand = "[CreateGroup(Startup)]";

// An argument as the commands carry it: as it is, or in double quotes (a quote doubled) when
// it holds a character that would otherwise end or split the argument: , ( ) [ ] ".
std::string commandArgument(std::string_view text);

std::string createGroupCommand(std::string_view groupName, std::string_view groupFile);
std::string showGroupCommand(std::string_view groupName);
std::string replaceItemCommand(std::string_view title);
std::string addItemCommand(std::string_view commandLine, std::string_view title, std::string_view iconPath,
                           int iconIndex);

// Where an installed file is: the destination, the directory of the file-table entry of that
// name (none: the destination itself) with a final "." and then a final "/" removed, "/", the
// name.
std::string installedPath(std::string_view destination, const SetupInfo& info, std::string_view fileName);

// Sends the commands for the groups chosen; true when the last command sent was
// acknowledged positively. A negative answer to ShowGroup, an AddItem or the Startup
// CreateGroup leaves the rest of that group out.
bool sendGroupCommands(ProgmanConversation& conversation, const SetupInfo& info, const WelcomeAnswer& answer);

} // namespace tarv::setup
