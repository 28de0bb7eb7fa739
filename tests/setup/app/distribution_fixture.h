// A two-disk distribution in a scratch directory, built the way the build lays one out.
#pragma once

#include "tests/support/scratch_directory.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace tarv::test {

// 2001-02-03 04:05:06 UTC, so that a copy that takes "now" shows.
inline constexpr time_t kSourceTime = 981173106;

// Makes the parent directories first, so a caller can name a file deep in a tree that does not
// exist yet.
inline void writeWithTime(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The times have to be set after this, because writing the content would move the modification
    // time to now. The mode goes through chmod, which the umask does not reduce, so 0755 arrives
    // in full.
    tarv::test::writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    ::chmod(path.c_str(), mode);
    const struct timespec times[2] = {{kSourceTime, 0}, {kSourceTime, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline std::string meterLibraryPath() {
    return TARVEX_METER_LIBRARY;
}

// Disk 2 is a separate directory holding just the help page, so an install from disk 1 has to ask
// for the other disk. The destination is named but not created.
class TwoDiskDistribution {
  public:
    // The items are placed between [PM Info] and [End]. They must end in a newline, or the last
    // one would run into the [End] line.
    explicit TwoDiskDistribution(const std::string& items = "tool, Tool\nreadme.txt, Read Me\n") {
        std::filesystem::create_directories(disk1());
        std::filesystem::create_directories(disk2());
        std::filesystem::copy_file(meterLibraryPath(), disk1() + "/libmeter.so");
        // A [Files] row gives a label, a name, a [Dirs] number, a [Disks] number and a yes or no.
        // So "help.html, 3, 2" is share/help/help.html on disk 2, as written below. The row marked
        // yes has no file behind it, and an install must succeed without it.
        writeWithTime(disk1() + "/SETUP.INF", "[Application]\r\n"
                                              "AppName=Tarvex Plus\r\n"
                                              "DefDir=" +
                                                  destination() +
                                                  "\r\n"
                                                  "SpaceNeeded=500\r\n"
                                                  "DefPMGroup=tools.grp, My Tools\r\n"
                                                  "[Disks]\r\n"
                                                  "1=Tarvex Plus Disk 1\r\n"
                                                  "2=Tarvex Plus Disk 2\r\n"
                                                  "[Dirs]\r\n"
                                                  "1=.\r\n"
                                                  "2=bin\r\n"
                                                  "3=share\\help\r\n"
                                                  "[Files]\r\n"
                                                  "Read me, readme.txt, 1, 1, no\r\n"
                                                  "The tool, tool, 2, 1, no\r\n"
                                                  "Not shipped, missing.txt, 1, 1, yes\r\n"
                                                  "Help page, help.html, 3, 2, no\r\n"
                                                  "[PM Info]\r\n" +
                                                  items + "[End]\r\n");
        writeWithTime(disk1() + "/readme.txt", "read me\n");
        writeWithTime(disk1() + "/bin/tool", "#!/bin/sh\necho tool\n", 0755);
        writeWithTime(disk2() + "/share/help/help.html", "<p>help</p>\n");
    }

    std::string disk1() const { return m_root.path() + "/disk1"; }
    std::string disk2() const { return m_root.path() + "/disk2"; }
    std::string destination() const { return m_root.path() + "/installed"; }
    std::string path(const std::string& name) const { return m_root.path() + "/" + name; }

  private:
    // Initialised before the constructor body runs, which is what lets that body call disk1() and
    // destination().
    tarv::test::ScratchDirectory m_root;
};

} // namespace tarv::test
