/*
 * Builds the bracketed command strings for the Program Manager, works out where installed files
 * lie, and sends the commands through a ProgmanConversation. sendGroupCommands drives the rest: it
 * opens a group, then addItem replaces and adds the items one by one, with paths from
 * installedPath. The string builders keep no state and pass their text arguments through
 * commandArgument, so a comma or bracket in a title cannot break a command.
 */
#include "setup/progman/program_group.h"

#include "platform/core/files.h"

namespace tarv::setup {

ProgmanConversation::~ProgmanConversation() = default;

// Plain text, the empty text included, comes back unquoted. Say "hi" becomes "Say ""hi""", with
// each inner quote doubled and one more at either end.
std::string commandArgument(std::string_view text) {
    if (text.find_first_of(",()[]\"") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string createGroupCommand(std::string_view groupName, std::string_view groupFile) {
    std::string command = "[CreateGroup(" + commandArgument(groupName);
    if (!groupFile.empty())
        command += "," + commandArgument(groupFile);
    return command + ")]";
}

std::string showGroupCommand(std::string_view groupName) {
    return "[ShowGroup(" + commandArgument(groupName) + ",1)]";
}

std::string replaceItemCommand(std::string_view title) {
    return "[ReplaceItem(" + commandArgument(title) + ")]";
}

std::string addItemCommand(std::string_view commandLine, std::string_view title, std::string_view iconPath,
                           int iconIndex) {
    return "[AddItem(" + commandArgument(commandLine) + "," + commandArgument(title) + "," +
           commandArgument(iconPath) + "," + std::to_string(iconIndex) + ")]";
}

// With destination /opt/app, a directory of "." gives /opt/app/. and then /opt/app once both
// endings are cut, while "bin" gives /opt/app/bin. A destination of / shrinks to nothing, so the
// final "/" still yields an absolute path.
std::string installedPath(std::string_view destination, const SetupInfo& info, std::string_view fileName) {
    std::string path(destination);
    if (path.empty() || path.back() != '/')
        path += '/';
    if (const FileEntry* file = info.findFile(fileName)) {
        if (const DirectoryEntry* directory = info.findDirectory(file->directory))
            path += directory->path;
    }
    if (!path.empty() && path.back() == '.')
        path.pop_back();
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    return path + "/" + std::string(fileName);
}

namespace {

bool addItem(ProgmanConversation& conversation, const SetupInfo& info, const std::string& destination,
             const ItemEntry& item) {
    (void)conversation.execute(replaceItemCommand(item.title));
    // An item without an icon file takes its icon from the program itself.
    std::string iconFile = item.iconFile.empty() ? item.programFile : item.iconFile;
    return conversation.execute(addItemCommand(installedPath(destination, info, item.programFile), item.title,
                                               installedPath(destination, info, iconFile), item.iconIndex));
}

} // namespace

bool sendGroupCommands(ProgmanConversation& conversation, const SetupInfo& info,
                       const WelcomeAnswer& answer) {
    bool result = false;
    std::string groupName = answer.groupName.empty() ? info.application.groupName : answer.groupName;
    if (answer.programGroup) {
        (void)conversation.execute(createGroupCommand(groupName, info.application.groupFile));
        result = conversation.execute(showGroupCommand(groupName));
        for (const ItemEntry& item : info.items) {
            if (!result)
                break;
            result = addItem(conversation, info, answer.destination, item);
        }
    }
    // The Startup group gets the first item only, and its result replaces that of the program
    // group. With neither group chosen the result stays false.
    if (answer.startupGroup) {
        result = conversation.execute(kStartupGroupCommand);
        if (result && !info.items.empty())
            result = addItem(conversation, info, answer.destination, info.items.front());
    }
    return result;
}

} // namespace tarv::setup
