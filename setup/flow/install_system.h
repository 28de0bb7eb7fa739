// What the installation steps ask of the system: free space, directories and file copies.
// Tests replace single answers (free space, a failing copy) by overriding one function.
#pragma once

#include "platform/core/files.h"
#include "platform/core/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace tarv::setup {

// How one try of a file copy ended; each failure has its own answer in the flow.
enum class CopyResult { Copied, SourceMissing, NoMemory, DestinationFailed };

inline constexpr std::size_t kCopyBufferSize = 65535;

// The mode of an installed file: 0755 for programs and libraries (the source is executable, or
// a shared library by its name), 0644 for the rest, always less the umask.
mode_t installedMode(mode_t sourceMode, const std::string& name);

class InstallSystem {
  public:
    virtual ~InstallSystem();

    // From now on a directory made or a file copied below directory is reached through no
    // symbolic link below it: a link there (or one put there while setup runs) fails the step
    // instead of sending the file elsewhere. Links above it, and directory itself, are the user's.
    void keepWritesBeneath(std::string directory);
    // The first directory from below the one given to keepWritesBeneath down to path that is a
    // symbolic link; empty when none is, or when path lies elsewhere.
    std::string linkBeneath(const std::string& path);

    // Kilobytes available to the user on the file system that holds path (or, while path does
    // not exist yet or lies below a file, its nearest existing parent), truncated.
    virtual Result<std::uint64_t> freeKilobytes(const std::string& path);
    virtual bool isDirectory(const std::string& path);
    virtual bool exists(const std::string& path);
    // Creates one directory (mode 0755 less the umask); its parent must exist.
    virtual Status makeDirectory(const std::string& path);
    // Copies in pieces of up to 65,535 bytes and gives the copy the source's times and the mode
    // installedMode gives; the copy replaces an earlier file whole, by rename.
    virtual CopyResult copyFile(const std::string& from, const std::string& to);
    // Copies a file stored in the MS-DOS COMPRESS (SZDD) format expanded, any other as it is.
    virtual Status copyExpanded(const std::string& from, const std::string& to);
    virtual Result<std::string> readFile(const std::string& path, std::size_t maxBytes);
    // The first maxBytes of a regular file, or all of a shorter one.
    virtual Result<std::string> readStart(const std::string& path, std::size_t maxBytes);

  private:
    // The directory that holds path, when path lies below the one writes are kept beneath.
    std::optional<Result<files::FileDescriptor>> parentBeneath(const std::string& path);

    std::string m_beneath;
};

} // namespace tarv::setup
