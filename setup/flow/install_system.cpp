#include "setup/flow/install_system.h"

#include "platform/core/files.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <mspack.h>
#include <new>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tarv::setup {

InstallSystem::~InstallSystem() = default;

Result<std::uint64_t> InstallSystem::freeKilobytes(const std::string& path) {
    std::string probe = path;
    struct statvfs info {};
    // A path that is wrong in itself (below a file, or in a directory shut to us) still lies on a
    // file system; whether the directory can be made there is for the directory step to say.
    while (::statvfs(probe.c_str(), &info) != 0) {
        if ((errno != ENOENT && errno != ENOTDIR && errno != EACCES) || probe == "/" || probe == ".")
            return Error::fromErrno(errno, path);
        probe = files::directoryOf(probe);
    }
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize / 1024;
}

bool InstallSystem::isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool InstallSystem::exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

Status InstallSystem::makeDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0)
        return Error::fromErrno(errno, path);
    return {};
}

CopyResult InstallSystem::copyFile(const std::string& from, const std::string& to) {
    Result<files::FileDescriptor> source = files::openForReading(from);
    if (!source)
        return CopyResult::SourceMissing;
    struct stat sourceInfo {};
    if (::fstat(source->get(), &sourceInfo) != 0)
        return CopyResult::SourceMissing;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBufferSize]);
    if (!buffer)
        return CopyResult::NoMemory;
    // Written beside the old file and renamed over it: a program or library of an earlier
    // installation that is running keeps its own file, and a destination that is the source
    // itself is read whole before it is replaced, never cut short first.
    Result<files::Replacement> destination = files::beginReplacement(to, sourceInfo.st_mode & 0777);
    if (!destination)
        return CopyResult::DestinationFailed;
    for (;;) {
        Result<std::size_t> got = files::readSome(source->get(), buffer.get(), kCopyBufferSize);
        // A source that cannot be read is one whose disk is not there as it should be.
        if (!got)
            return CopyResult::SourceMissing;
        if (*got == 0)
            break;
        if (!destination->write(std::string_view(buffer.get(), *got)))
            return CopyResult::DestinationFailed;
    }
    if (!destination->commit())
        return CopyResult::DestinationFailed;
    const struct timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
    if (::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return CopyResult::DestinationFailed;
    return CopyResult::Copied;
}

Status InstallSystem::copyExpanded(const std::string& from, const std::string& to) {
    std::unique_ptr<msszdd_decompressor, void (*)(msszdd_decompressor*)> szdd(
        mspack_create_szdd_decompressor(nullptr), mspack_destroy_szdd_decompressor);
    if (!szdd)
        return Error::withMessage("the SZDD expander cannot start", ENOMEM);
    msszddd_header* header = szdd->open(szdd.get(), const_cast<char*>(from.c_str()));
    if (!header) {
        if (szdd->last_error(szdd.get()) == MSPACK_ERR_SIGNATURE) {
            if (copyFile(from, to) == CopyResult::Copied)
                return {};
            return Error::withMessage(from + ": cannot be copied");
        }
        return Error::withMessage(from + ": cannot be opened");
    }
    szdd->close(szdd.get(), header);
    if (szdd->decompress(szdd.get(), const_cast<char*>(from.c_str()), const_cast<char*>(to.c_str())) !=
        MSPACK_ERR_OK) {
        ::unlink(to.c_str());
        return Error::withMessage(from + ": cannot be expanded");
    }
    return {};
}

Result<std::string> InstallSystem::readFile(const std::string& path, std::size_t maxBytes) {
    return files::readFile(path, maxBytes);
}

Result<std::string> InstallSystem::readStart(const std::string& path, std::size_t maxBytes) {
    Result<files::FileDescriptor> fd = files::openForReading(path);
    if (!fd)
        return fd.error();
    std::string bytes(maxBytes, '\0');
    std::size_t filled = 0;
    while (filled < maxBytes) {
        Result<std::size_t> got = files::readSome(fd->get(), bytes.data() + filled, maxBytes - filled);
        if (!got)
            return Error::fromErrno(got.error().code, path);
        if (*got == 0)
            break;
        filled += *got;
    }
    bytes.resize(filled);
    return bytes;
}

} // namespace tarv::setup
