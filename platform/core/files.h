// The one home for file chores: whole-file reads, atomic replacement, appends, private
// directories, moving damaged files aside and joining paths. Every system call is retried on
// EINTR here and nowhere else; every failure comes back as an Error with its errno.
#pragma once

#include "platform/core/result.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tarv::files {

// No file of the system comes near this; a larger one is refused rather than read.
inline constexpr std::size_t kDefaultReadLimit = 256u << 20;

// Files of the data directory hold macros that may carry typed passwords.
inline constexpr mode_t kPrivateFileMode = 0600;

// "dir/name" with exactly one slash between them; name alone when dir is empty.
std::string joinPath(std::string_view directory, std::string_view name);
// The text before the last slash ("/" for "/x", "." when there is none).
std::string directoryOf(std::string_view path);
// The text after the last slash.
std::string fileNameOf(std::string_view path);

// Creates the directory and missing parents, each new one with mode 0700 whatever the umask.
Status makePrivateDirectory(const std::string& path);

// The whole of a regular file. Never blocks on a FIFO or device: those are refused with
// EINVAL. A missing file gives ENOENT (and only then), a file over maxBytes EFBIG.
Result<std::string> readFile(const std::string& path, std::size_t maxBytes = kDefaultReadLimit);

// Replaces the file with bytes through a temporary file beside it (".<name>.XXXXXX"),
// fsync, rename and a directory fsync: a crash or a full disk leaves the old file whole.
// The new file gets mode whatever the old one had.
Status writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode = kPrivateFileMode);

// Appends bytes in one piece, creating the file with mode when it is missing. A write that
// only partly reaches the disk is cut back, so the file never ends in half a record.
Status appendToFile(const std::string& path, std::string_view bytes, mode_t mode = kPrivateFileMode);

// Renames the file to path + suffix (then suffix-2, suffix-3, ...), never replacing a file
// already there. Returns the new path.
Result<std::string> moveAside(const std::string& path, std::string_view suffix);

// Removes the temporaries writeFileAtomically leaves behind when it is killed, for files
// named fileName in directory: ".<fileName>.XXXXXX" and nothing else. Returns how many went.
int removeStaleTemporaries(const std::string& directory, std::string_view fileName);

// Writes all of size bytes to fd; a write of 0 bytes counts as ENOSPC.
Status writeAll(int fd, const void* data, std::size_t size);
// One read of at most size bytes; 0 at the end of the file.
Result<std::size_t> readSome(int fd, void* buffer, std::size_t size);

} // namespace tarv::files
