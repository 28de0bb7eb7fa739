/*
 * Carries out bracketed command texts by writing and deleting desktop files. execute() parses the
 * whole text first, then run() hands each command to the method for it. Creating or showing a
 * group sets m_group, which item commands need, so one of those has to come first. File paths are
 * worked out afresh from the group and title through nameId(), with no list of items kept, so the
 * same names must lead to the same files each time.
 */
#include "setup/progman/freedesktop_menu.h"

#include "platform/core/ascii.h"
#include "platform/core/files.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace tarv::progman {

namespace {

constexpr mode_t kEntryMode = 0644;

std::string environmentOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    // The freedesktop rule: a relative path in these variables is invalid and ignored.
    if (value && value[0] == '/')
        return value;
    return fallback;
}

bool isStartup(std::string_view group) {
    return equalsIgnoringCase(group, kStartupGroup);
}

// A string value of a desktop entry: one line, its backslashes escaped.
std::string entryString(std::string_view text) {
    std::string value;
    for (char c : text) {
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        // A raw line break would end the value and let the remaining text be read as another key
        // of the entry.
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        default:
            value += c;
        }
    }
    return value;
}

// Quotes are left alone because the result is placed between tags, not inside an attribute.
std::string xmlText(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

bool hasImageExtension(std::string_view path) {
    for (std::string_view extension : {".png", ".svg", ".xpm"}) {
        // The path must be longer than the extension, so a bare ".png" does not count as an image.
        if (path.size() > extension.size() &&
            equalsIgnoringCase(path.substr(path.size() - extension.size()), extension))
            return true;
    }
    return false;
}

// Ties items to their menu: createGroup() puts this category in the menu's Include rule and
// addItem() puts it in the item's entry. If the two differed, the item would not appear in the
// group.
std::string categoryOf(std::string_view group) {
    return "X-Tarvex-" + nameId(group);
}

Status writeEntry(const std::string& path, const std::string& text) {
    if (Status made = files::makePrivateDirectory(files::directoryOf(path)); !made)
        return made;
    return files::writeFileAtomically(path, text, kEntryMode);
}

bool exists(const std::string& path) {
    struct stat info {};
    // Any failure of stat counts as absent, including a link whose target is gone.
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

XdgDirectories XdgDirectories::fromEnvironment() {
    const char* home = std::getenv("HOME");
    std::string homeDirectory = home && *home ? home : "/";
    return {environmentOr("XDG_DATA_HOME", homeDirectory + "/.local/share"),
            environmentOr("XDG_CONFIG_HOME", homeDirectory + "/.config")};
}

// "  My App 2.0!" becomes "my-app-2-0". A dash is only noted when a separator is met and written
// before the next letter or digit, so none can lead or trail. Bytes outside ASCII act as
// separators, and a name with no usable character becomes "group". Names that differ only in case
// or punctuation share an id, and so a file.
std::string nameId(std::string_view name) {
    std::string id;
    bool dash = false;
    for (char c : name) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
            letter = true;
        }
        if (!letter) {
            dash = !id.empty();
            continue;
        }
        if (dash)
            id += '-';
        dash = false;
        id += c;
    }
    return id.empty() ? std::string("group") : id;
}

// createGroup() spells this file name again inside the menu's Directory element, so a change of
// prefix or suffix has to be made in both places.
std::string directoryFilePath(const XdgDirectories& xdg, std::string_view group) {
    return xdg.desktopDirectories() + "/tarvex-" + nameId(group) + ".directory";
}

std::string menuFilePath(const XdgDirectories& xdg, std::string_view group) {
    return xdg.mergedMenus() + "/tarvex-" + nameId(group) + ".menu";
}

std::string itemName(std::string_view title, std::string_view commandLine) {
    return title.empty() ? files::fileNameOf(commandLine) : std::string(title);
}

std::string itemFilePath(const XdgDirectories& xdg, std::string_view group, std::string_view title) {
    if (isStartup(group))
        return xdg.autostart() + "/tarvex-" + nameId(title) + ".desktop";
    // Items of different groups share one directory, so the group's id is part of the file name
    // and lets two groups hold the same title.
    return xdg.applications() + "/tarvex-" + nameId(group) + "-" + nameId(title) + ".desktop";
}

// The whole text is taken as one program path, so a space in it leads to quoting and does not
// begin an argument.
std::string execValue(std::string_view program) {
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string exec;
    if (program.find_first_of(kReserved) == std::string_view::npos) {
        exec = std::string(program);
    } else {
        exec = "\"";
        for (char c : program) {
            // These four characters keep a special meaning inside double quotes, so each gets a
            // backslash.
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                exec += '\\';
            exec += c;
        }
        exec += "\"";
    }
    std::string escaped;
    for (char c : exec) {
        escaped += c;
        // A single percent sign starts a field code such as %f in an Exec value; doubled, it
        // stands for itself.
        if (c == '%')
            escaped += '%';
    }
    // String escaping comes last because a reader of the entry undoes it first, then the quoting.
    // One backslash in the path is thus written as four.
    return entryString(escaped);
}

namespace {

// Walks a command string: [Name(plain, "quoted with "" inside", ...)][Name]...
class CommandReader {
  public:
    // Only a view is kept, so the text must outlive the reader.
    explicit CommandReader(std::string_view text) : m_text(text) {}

    bool atEnd() const { return m_at >= m_text.size(); }

    void skipBlanks() {
        while (!atEnd() && (next() == ' ' || next() == '\t' || next() == '\r' || next() == '\n'))
            ++m_at;
    }

    // One bracketed command; nothing when the text is not one.
    std::optional<ProgmanCommand> command() {
        // Relies on the caller having checked atEnd(), as the loop in parseCommands() does.
        if (next() != '[')
            return std::nullopt;
        ++m_at;
        ProgmanCommand command;
        while (!atEnd() && next() != '(' && next() != ']')
            command.name += m_text[m_at++];
        if (!atEnd() && next() == '(') {
            std::optional<std::vector<std::string>> arguments = argumentList();
            if (!arguments)
                return std::nullopt;
            command.arguments = std::move(*arguments);
        }
        // The bracket must follow the name or the closing parenthesis directly, so "[A(x) ]" is
        // refused, as is "[]" for its empty name.
        if (atEnd() || next() != ']' || command.name.empty())
            return std::nullopt;
        ++m_at;
        return command;
    }

  private:
    // Does no bounds check; atEnd() must be false here.
    char next() const { return m_text[m_at]; }

    void skipSpaces() {
        while (!atEnd() && next() == ' ')
            ++m_at;
    }

    // From the opening parenthesis to past the closing one.
    std::optional<std::vector<std::string>> argumentList() {
        std::vector<std::string> arguments;
        ++m_at;
        for (;;) {
            skipSpaces();
            if (!atEnd() && next() == '"') {
                std::optional<std::string> quoted = quotedArgument();
                if (!quoted)
                    return std::nullopt;
                arguments.push_back(std::move(*quoted));
            } else {
                // Empty places count as arguments: "()" gives one empty string and "(a,,b)" gives
                // three arguments. CreateGroup() therefore passes the check in run() and is turned
                // down by createGroup() for its empty name.
                arguments.push_back(plainArgument());
            }
            if (atEnd())
                return std::nullopt;
            if (next() == ')') {
                ++m_at;
                return arguments;
            }
            if (next() != ',')
                return std::nullopt;
            ++m_at;
        }
    }

    // From the opening quote; a doubled quote stands for one. Nothing when it is not closed.
    std::optional<std::string> quotedArgument() {
        std::string argument;
        ++m_at;
        for (;;) {
            if (atEnd())
                return std::nullopt;
            // The doubled quote has to be tested before the closing one, or the first of the pair
            // would end the argument. "say ""hi""" reads as say "hi".
            if (next() == '"' && m_at + 1 < m_text.size() && m_text[m_at + 1] == '"') {
                argument += '"';
                m_at += 2;
            } else if (next() == '"') {
                ++m_at;
                break;
            } else {
                argument += m_text[m_at++];
            }
        }
        // Spaces before the comma or parenthesis are dropped; other text after the closing quote
        // makes argumentList() give up.
        skipSpaces();
        return argument;
    }

    // Up to the next comma or closing parenthesis, without the spaces that end it.
    std::string plainArgument() {
        std::string argument;
        while (!atEnd() && next() != ',' && next() != ')')
            argument += m_text[m_at++];
        while (!argument.empty() && argument.back() == ' ')
            argument.pop_back();
        return argument;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

} // namespace

// All or nothing: one malformed command discards those already read, and text with nothing but
// blanks is refused too.
std::optional<std::vector<ProgmanCommand>> parseCommands(std::string_view text) {
    std::vector<ProgmanCommand> commands;
    CommandReader reader(text);
    reader.skipBlanks();
    while (!reader.atEnd()) {
        std::optional<ProgmanCommand> command = reader.command();
        if (!command)
            return std::nullopt;
        commands.push_back(std::move(*command));
        reader.skipBlanks();
    }
    if (commands.empty())
        return std::nullopt;
    return commands;
}

bool FreedesktopMenu::execute(std::string_view text) {
    std::optional<std::vector<ProgmanCommand>> commands = parseCommands(text);
    if (!commands)
        return false;
    // Commands that ran before a failing one keep their effect; nothing is rolled back.
    for (const ProgmanCommand& command : *commands) {
        if (!run(command))
            return false;
    }
    return true;
}

// Names match without regard to case and surplus arguments are ignored. A known command without
// arguments falls through to false, like an unknown one.
bool FreedesktopMenu::run(const ProgmanCommand& command) {
    const auto& arguments = command.arguments;
    if (equalsIgnoringCase(command.name, "CreateGroup") && !arguments.empty())
        return createGroup(arguments[0]).ok();
    if (equalsIgnoringCase(command.name, "ShowGroup") && !arguments.empty())
        return showGroup(arguments[0]).ok();
    if (equalsIgnoringCase(command.name, "ReplaceItem") && !arguments.empty())
        return replaceItem(arguments[0]).ok();
    // The icon index has no meaning for an icon file of this desktop.
    if (equalsIgnoringCase(command.name, "AddItem") && !arguments.empty())
        return addItem(arguments[0], arguments.size() > 1 ? arguments[1] : std::string_view(),
                       arguments.size() > 2 ? arguments[2] : std::string_view())
            .ok();
    return false;
}

Status FreedesktopMenu::createGroup(std::string_view name) {
    if (name.empty())
        return Error::withMessage("a group needs a name");
    // The group becomes current before its files are written, so it stays chosen even when a write
    // fails.
    m_group = std::string(name);
    // The autostart directory is always there to be used.
    if (isStartup(name))
        return {};
    std::string directory = "[Desktop Entry]\nType=Directory\nName=" + entryString(name) + "\n";
    // The menu file goes last because showGroup() takes its presence as proof that the group
    // exists.
    if (Status written = writeEntry(directoryFilePath(m_xdg, name), directory); !written)
        return written;
    std::string id = nameId(name);
    // The outer menu bears the name of the desktop's own Applications menu so that merging places
    // the group inside it; the inner one is the group itself.
    std::string menu = "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">\n"
                       "<Menu>\n"
                       "  <Name>Applications</Name>\n"
                       "  <Menu>\n"
                       "    <Name>" +
                       xmlText(name) +
                       "</Name>\n"
                       "    <Directory>tarvex-" +
                       id +
                       ".directory</Directory>\n"
                       "    <Include>\n"
                       "      <Category>" +
                       categoryOf(name) +
                       "</Category>\n"
                       "    </Include>\n"
                       "  </Menu>\n"
                       "</Menu>\n";
    return writeEntry(menuFilePath(m_xdg, name), menu);
}

Status FreedesktopMenu::showGroup(std::string_view name) {
    // The current group changes only after this check, so a failed call leaves the earlier choice
    // in place.
    if (!isStartup(name) && !exists(menuFilePath(m_xdg, name)))
        return Error::withMessage("no group " + std::string(name), ENOENT);
    m_group = std::string(name);
    return {};
}

// Only deletes; a following AddItem writes the new entry. A missing file is an error, which makes
// execute() stop before an AddItem later in the same text.
Status FreedesktopMenu::replaceItem(std::string_view title) {
    if (m_group.empty())
        return Error::withMessage("no group is chosen");
    std::string path = itemFilePath(m_xdg, m_group, title);
    if (::unlink(path.c_str()) != 0)
        return Error::fromErrno(errno, path);
    return {};
}

Status FreedesktopMenu::addItem(std::string_view commandLine, std::string_view title,
                                std::string_view iconPath) {
    if (m_group.empty())
        return Error::withMessage("no group is chosen");
    if (commandLine.empty())
        return Error::withMessage("an item needs a command line");
    // An untitled item is filed under its program's file name, so replaceItem() has to be given
    // that name to remove it.
    std::string name = itemName(title, commandLine);
    std::string entry =
        "[Desktop Entry]\nType=Application\nName=" + entryString(name) + "\nExec=" + execValue(commandLine) +
        "\nIcon=" + (hasImageExtension(iconPath) ? entryString(iconPath) : "application-x-executable") +
        "\nTerminal=false\n";
    // Startup has no menu file to match a category against.
    if (!isStartup(m_group))
        entry += "Categories=" + categoryOf(m_group) + ";\n";
    // Adding the same title to the group again overwrites the earlier entry.
    return writeEntry(itemFilePath(m_xdg, m_group, name), entry);
}

} // namespace tarv::progman
