/*
 * Binds a Unix stream socket in a scratch directory, listens on it and then points the session bus
 * address at it; the destructor puts the old address back before it closes the socket. A step that
 * fails leaves m_socket at -1, so the environment stays untouched and there is nothing to undo.
 */
#include "tests/integration/dde/mute_bus.h"

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarv::test {

MuteBus::MuteBus() {
    if (m_directory.path().empty())
        return;
    const std::string path = m_directory.file("bus");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path's terminating null must fit as well, hence >= and not >.
    if (path.size() >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // Connections wait in the backlog and are never accepted, so nothing ever answers them.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0) {
        close(fd);
        return;
    }
    m_socket = fd;
    if (const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        m_hadAddress = true;
        m_previousAddress = previous;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);
}

MuteBus::~MuteBus() {
    if (m_socket >= 0) {
        if (m_hadAddress)
            setenv("DBUS_SESSION_BUS_ADDRESS", m_previousAddress.c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        close(m_socket);
    }
}

} // namespace tarv::test
