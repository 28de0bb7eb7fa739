// The record of what an installation created, so that uninstalling removes exactly that:
// a file only while it still holds what was installed, a directory only once it is empty.
#pragma once

#include "platform/core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::setup {

// Kept in the destination directory.
inline constexpr std::string_view kManifestName = "tarvex-setup.manifest";

struct ManifestEntry {
    enum class Kind { Directory, File };
    Kind kind = Kind::File;
    std::string path;
    std::uint64_t digest = 0; // files only
};

// A digest of the file's bytes (FNV-1a, 64 bits): enough to tell a file the user changed.
Result<std::uint64_t> fileDigest(const std::string& path);

class Manifest {
  public:
    void addDirectory(std::string path);
    // Records the file with the digest of what it holds now; a file recorded before is
    // recorded again with its new digest.
    Status addFile(const std::string& path);
    // Puts the entries of an earlier installation first; a file recorded in both keeps the
    // digest recorded now.
    void keepEarlier(const Manifest& earlier);
    const std::vector<ManifestEntry>& entries() const { return m_entries; }
    bool empty() const { return m_entries.empty(); }

    std::string serialise() const;
    static Result<Manifest> parse(std::string_view text);

  private:
    std::vector<ManifestEntry> m_entries;
};

// The destinations one user has installed into, kept beside the scheduler's data: what an
// installation makes outside its destination (menu and autostart entries, the initial password)
// has one name for every destination, so a second destination is refused while the first holds
// an installation.
inline constexpr std::string_view kInstallationsName = "tarvex-setup.installations";

// A destination of the list other than destination whose manifest is still there.
std::optional<std::string> otherInstallation(const std::string& listPath, const std::string& destination);
// Adds destination to the list (once), dropping destinations that hold no installation any more.
Status recordInstallation(const std::string& listPath, const std::string& destination);
// Takes destination off the list.
Status forgetInstallation(const std::string& listPath, const std::string& destination);

// Where an installation puts things. Whoever can write the destination can write its
// manifest too, so nothing outside these is removed, whatever the manifest lists.
struct InstalledPlaces {
    std::string destination;
    // The menu, autostart, data and system directories.
    std::vector<std::string> others;
};

struct UninstallReport {
    std::vector<std::string> removed;
    // Files changed since they were installed and directories that still hold something.
    std::vector<std::string> kept;
    std::vector<std::string> failed;
    // Entries outside the places, symbolic links followed.
    std::vector<std::string> refused;
};

// Removes the files that still hold what was installed, then the directories that are
// empty, the most recently created first. A directory may also be one that was made above
// the destination to hold it.
UninstallReport removeInstalled(const Manifest& manifest, const InstalledPlaces& places);

} // namespace tarv::setup
