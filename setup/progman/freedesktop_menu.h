// What the progman server does with Program Manager's commands on a freedesktop desktop: a
// group becomes a menu (a ".directory" file and a merged ".menu" file), an item a ".desktop"
// entry in that menu, and the Startup group the autostart directory.
#pragma once

#include "platform/core/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::progman {

struct XdgDirectories {
    std::string dataHome;   // $XDG_DATA_HOME, else ~/.local/share
    std::string configHome; // $XDG_CONFIG_HOME, else ~/.config

    static XdgDirectories fromEnvironment();
    std::string applications() const { return dataHome + "/applications"; }
    std::string desktopDirectories() const { return dataHome + "/desktop-directories"; }
    std::string mergedMenus() const { return configHome + "/menus/applications-merged"; }
    std::string autostart() const { return configHome + "/autostart"; }
};

inline constexpr std::string_view kStartupGroup = "Startup";

// Letters and digits of a name in lower case, every other run of characters one "-".
std::string nameId(std::string_view name);

// The files a group and its items are kept in.
std::string directoryFilePath(const XdgDirectories& xdg, std::string_view group);
std::string menuFilePath(const XdgDirectories& xdg, std::string_view group);
// The name an item is shown and kept under: its title, or for an untitled item its program's
// file name.
std::string itemName(std::string_view title, std::string_view commandLine);
// Startup items go to the autostart directory.
std::string itemFilePath(const XdgDirectories& xdg, std::string_view group, std::string_view title);

// The Exec value of a desktop entry that runs the program with no arguments.
std::string execValue(std::string_view program);

struct ProgmanCommand {
    std::string name;
    std::vector<std::string> arguments;
};

// "[Name(arg,arg)][Name2(...)]"; arguments may be double-quoted (a quote doubled inside).
// Nothing when the text is not a list of commands.
std::optional<std::vector<ProgmanCommand>> parseCommands(std::string_view text);

// The groups and items of one server; the group named last by CreateGroup or ShowGroup is
// the one that ReplaceItem and AddItem work on.
class FreedesktopMenu {
  public:
    explicit FreedesktopMenu(XdgDirectories xdg) : m_xdg(std::move(xdg)) {}

    // Every command of the text, in order, until one fails; false for unknown commands.
    bool execute(std::string_view commands);

    Status createGroup(std::string_view name);
    Status showGroup(std::string_view name);
    // Removes the current group's item of that title; an error when there is none.
    Status replaceItem(std::string_view title);
    Status addItem(std::string_view commandLine, std::string_view title, std::string_view iconPath);

    const std::string& currentGroup() const { return m_group; }

  private:
    bool run(const ProgmanCommand& command);

    XdgDirectories m_xdg;
    std::string m_group;
};

} // namespace tarv::progman
