// The Program Manager step records the entries the server made, and nothing else, so that
// uninstalling removes them.
#include "setup/app/progman_group_creator.h"
#include "setup/progman/freedesktop_menu.h"

#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace tarv::test {

using namespace tarv::setup;
namespace {

namespace fs = std::filesystem;

// The server's own menu writer, in this process.
class InProcessProgman final : public ProgmanConversation {
  public:
    // The directories are taken by value and moved into the menu, so each conversation owns its
    // copy and does not depend on the caller's.
    explicit InProcessProgman(progman::XdgDirectories xdg) : m_menu(std::move(xdg)) {}
    bool execute(std::string_view command) override { return m_menu.execute(command); }

  private:
    progman::FreedesktopMenu m_menu;
};

// Sorted because the manifest lists entries in the order they were added, which need not be the
// order a directory walk meets the files in. With filesUnder sorting as well, the two lists can be
// compared directly.
std::vector<std::string> recordedFiles(const Manifest& manifest) {
    std::vector<std::string> paths;
    for (const ManifestEntry& entry : manifest.entries())
        paths.push_back(entry.path);
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Directories are skipped and only regular files returned, each with the root as its prefix. The
// iterator promises no order, hence the sort.
std::vector<std::string> filesUnder(const std::string& root) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(ProgmanGroupCreator, RecordsEveryEntryTheServerMade) {
    struct Case {
        const char* name;
        std::vector<ItemEntry> items;
    };
    const Case cases[] = {
        {"titled items", {{"tarvex", "Tarvex Plus", "", 0}, {"progman", "Groups", "", 0}}},
        // The server names an untitled item after its program.
        {"an item without a title", {{"tarvex", "", "", 0}, {"progman", "Groups", "", 0}}},
    };
    for (const Case& c : cases) {
        tarv::test::ScratchDirectory scratch;
        // Both directories lie inside the scratch root, so the walk below finds whatever the
        // server writes, and the menu of the user running the test stays untouched.
        progman::XdgDirectories xdg{scratch.file("data"), scratch.file("config")};
        SetupInfo info;
        info.application.groupName = "Tarvex Plus";
        info.directories = {{1, "bin"}};
        info.files = {{"Program", "tarvex", 1, 1, false}, {"Program", "progman", 1, 1, false}};
        info.items = c.items;
        // The server is built on the same directories the creator holds; with different ones the
        // recorded paths could not match the files made.
        ProgmanGroupCreator creator(xdg, [&](const SetupInfo&, const WelcomeAnswer&) {
            return std::make_unique<InProcessProgman>(xdg);
        });
        Manifest manifest;
        ASSERT_TRUE(creator.createGroups(info, {scratch.file("installed"), true, true, "", ""}, manifest))
            << c.name;
        std::vector<std::string> made = filesUnder(scratch.path());
        EXPECT_EQ(made.size(), 5u) << c.name; // .directory, .menu, two items, one autostart entry
        // Equality catches both errors: a file made but not recorded, and a path recorded but
        // never made. The count above keeps two empty lists from passing.
        EXPECT_EQ(recordedFiles(manifest), made) << c.name;
    }
}

} // namespace
} // namespace tarv::test
