// What the installation steps ask of the system: free space, directories and file copies.
// Tests replace single answers (free space, a failing copy) by overriding one function.
#pragma once

#include "platform/core/result.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarv::setup {

// How one try of a file copy ended; each failure has its own answer in the flow.
enum class CopyResult { Copied, SourceMissing, NoMemory, DestinationFailed };

inline constexpr std::size_t kCopyBufferSize = 65535;

class InstallSystem {
  public:
    virtual ~InstallSystem();

    // Kilobytes available to the user on the file system that holds path (or, while path does
    // not exist yet or lies below a file, its nearest existing parent), truncated.
    virtual Result<std::uint64_t> freeKilobytes(const std::string& path);
    virtual bool isDirectory(const std::string& path);
    virtual bool exists(const std::string& path);
    // Creates one directory (mode 0755 less the umask); its parent must exist.
    virtual Status makeDirectory(const std::string& path);
    // Copies in pieces of up to 65,535 bytes and gives the copy the source's times and
    // permission bits; the copy replaces an earlier file whole, by rename.
    virtual CopyResult copyFile(const std::string& from, const std::string& to);
    // Copies a file stored in the MS-DOS COMPRESS (SZDD) format expanded, any other as it is.
    virtual Status copyExpanded(const std::string& from, const std::string& to);
    virtual Result<std::string> readFile(const std::string& path, std::size_t maxBytes);
    // The first maxBytes of a regular file, or all of a shorter one.
    virtual Result<std::string> readStart(const std::string& path, std::size_t maxBytes);
};

} // namespace tarv::setup
