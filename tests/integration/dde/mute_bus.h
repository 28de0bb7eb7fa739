// A session bus that takes connections and never says a word, as the socket of a stopped bus
// daemon does. While it lives, $DBUS_SESSION_BUS_ADDRESS of this process and of the programs
// it starts names it.
#pragma once

#include "tests/support/scratch_directory.h"

#include <string>

namespace tarv::test {

class MuteBus {
  public:
    MuteBus();
    ~MuteBus();
    MuteBus(const MuteBus&) = delete;
    MuteBus& operator=(const MuteBus&) = delete;

    bool listening() const { return m_socket >= 0; }

  private:
    ScratchDirectory m_directory;
    std::string m_previousAddress;
    bool m_hadAddress = false;
    int m_socket = -1;
};

} // namespace tarv::test
