/*
 * Has the progman server make the groups and records in the manifest which files came of it. The
 * server does not report what it wrote, so groupEntryPaths works out the expected paths and
 * createGroups compares their digests from before and after the commands. The paths must therefore
 * be named by the same rules the server uses.
 */
#include "setup/app/progman_group_creator.h"

#include <optional>

namespace tarv::setup {

std::vector<std::string> groupEntryPaths(const progman::XdgDirectories& xdg, const SetupInfo& info,
                                         const WelcomeAnswer& answer) {
    std::vector<std::string> paths;
    std::string group = answer.groupName.empty() ? info.application.groupName : answer.groupName;
    if (answer.programGroup) {
        paths.push_back(progman::directoryFilePath(xdg, group));
        paths.push_back(progman::menuFilePath(xdg, group));
        for (const ItemEntry& item : info.items)
            paths.push_back(
                progman::itemFilePath(xdg, group, progman::itemName(item.title, item.programFile)));
    }
    // Only the first item is started at login. The test for an empty list must come first, because
    // front() on an empty vector is undefined.
    if (answer.startupGroup && !info.items.empty()) {
        const ItemEntry& first = info.items.front();
        paths.push_back(progman::itemFilePath(xdg, progman::kStartupGroup,
                                              progman::itemName(first.title, first.programFile)));
    }
    return paths;
}

bool ProgmanGroupCreator::createGroups(const SetupInfo& info, const WelcomeAnswer& answer,
                                       Manifest& manifest) {
    // Calling an empty std::function would throw, so a missing callback is treated like a server
    // that does not answer.
    std::unique_ptr<ProgmanConversation> conversation = m_connect ? m_connect(info, answer) : nullptr;
    if (!conversation)
        return false;
    // The server is another program: what it made is what changed meanwhile.
    std::vector<std::string> paths = groupEntryPaths(m_xdg, info, answer);
    std::vector<std::optional<std::uint64_t>> before;
    for (const std::string& path : paths) {
        Result<std::uint64_t> digest = fileDigest(path);
        // No digest, as for a file that does not exist yet, is kept as nullopt, so the file counts
        // as new if it can be read later.
        before.push_back(digest ? std::optional<std::uint64_t>(*digest) : std::nullopt);
    }
    bool result = sendGroupCommands(*conversation, info, answer);
    conversation.reset();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        Result<std::uint64_t> digest = fileDigest(paths[i]);
        // A file that is new or has another digest is recorded; one that reads the same as before
        // is left out. This also runs when a command failed, so entries made up to that point are
        // in the manifest.
        if (digest && (!before[i] || *before[i] != *digest))
            (void)manifest.addFile(paths[i]);
    }
    return result;
}

} // namespace tarv::setup
