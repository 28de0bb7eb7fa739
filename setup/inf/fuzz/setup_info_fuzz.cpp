// Feeds arbitrary texts to the information-file parser and to the progman command parser, and
// checks what the installer relies on in whatever they accept.
#include "setup/inf/setup_info.h"
#include "setup/progman/freedesktop_menu.h"

#include <cstdlib>
#include <string>
#include <string_view>

using namespace tarv::setup;

namespace {

// Aborts instead of using assert, so the checks also hold in builds with NDEBUG; the fuzzer takes
// the abort as a finding and saves the input.
void check(bool condition) {
    if (!condition)
        std::abort();
}

// The form normaliseRelativePath must deliver: relative, "/" as the separator, no "..". "a/b"
// passes, "a//b" aborts on its empty element, and "." passes as the destination itself.
void checkPath(const std::string& path) {
    check(!path.empty() && path.front() != '/' && path.find('\\') == std::string::npos);
    std::string_view rest = path;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view element = rest.substr(0, slash);
        check(element != ".." && !element.empty());
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    tarv::Result<SetupInfo> parsed = parseSetupInfo(text);
    if (parsed) {
        const SetupInfo& info = *parsed;
        check(info.disks.size() <= kMaxDisks && info.directories.size() <= kMaxDirectories);
        check(info.files.size() <= kMaxFiles && info.items.size() <= kMaxItems);
        check(info.application.appName.size() <= kAppNameWidth);
        check(info.application.groupName.size() <= kGroupNameWidth);
        for (const DirectoryEntry& directory : info.directories)
            checkPath(directory.path);
        for (const FileEntry& file : info.files) {
            check(isPlainFileName(file.fileName));
            // A file may name a directory listed before or after it, but an accepted text must
            // list it somewhere.
            check(info.findDirectory(file.directory) != nullptr);
            check(file.description.size() <= kDescriptionWidth);
        }
        for (const ItemEntry& item : info.items) {
            check(isPlainFileName(item.programFile));
            check(item.iconFile.empty() || isPlainFileName(item.iconFile));
        }
    } else {
        // Refusing the input is a normal result, provided it comes with a message.
        check(!parsed.error().message.empty());
    }
    // The same bytes go to the second parser whether or not the first accepted them.
    if (auto commands = tarv::progman::parseCommands(text)) {
        for (const auto& command : *commands)
            check(!command.name.empty());
    }
    return 0;
}
