// A CUPS scheduler of the test's own: configuration, spool and socket in a temporary
// directory, and one queue whose device is a file, so a print job can be read back.
#pragma once

#include "tests/support/scratch_directory.h"

#include <string>
#include <sys/types.h>

namespace tarv::test {

class PrivateCups {
  public:
    // Starts cupsd with its socket in the directory and points this process's CUPS clients
    // at it (CUPS_SERVER). When it cannot run, whyNot() says why.
    PrivateCups();
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    bool running() const { return m_pid > 0 && m_whyNot.empty(); }
    const std::string& whyNot() const { return m_whyNot; }

    // Adds a queue printing into the file (PDF, 300 dpi, A4); optionally the default one.
    bool addFileQueue(const std::string& name, const std::string& outputPath, bool makeDefault);
    std::string file(const std::string& name) const { return m_directory.file(name); }
    std::string pageLog() const;

  private:
    void stop();

    ScratchDirectory m_directory;
    pid_t m_pid = -1;
    std::string m_whyNot;
};

} // namespace tarv::test
