#include "platform/shell/sway/sway_ipc.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarv::sway {

namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::size_t kHeaderSize = sizeof kMagic + 8;
// A tree of many windows is a few hundred kilobytes; anything far larger is not sway talking.
constexpr std::uint32_t kLargestReply = 64u << 20;

} // namespace

Result<std::unique_ptr<Ipc>> Ipc::connect(const std::string& socketPath) {
    std::string path = socketPath;
    if (path.empty()) {
        const char* fromEnvironment = std::getenv("SWAYSOCK");
        path = fromEnvironment ? fromEnvironment : "";
    }
    if (path.empty())
        return Error::withMessage("SWAYSOCK names no IPC socket of sway");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return Error::withMessage("the sway IPC socket's path is too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Error::fromErrno(errno, "no socket for the sway IPC");
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        close(fd);
        return Error::fromErrno(error, "sway's IPC socket " + path + " does not answer");
    }
    return std::make_unique<Ipc>(fd);
}

Ipc::~Ipc() {
    if (m_fd >= 0)
        close(m_fd);
}

Status Ipc::sendAll(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t written = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return Error::fromErrno(errno, "sway's IPC socket took no request");
        sent += static_cast<std::size_t>(written);
    }
    return {};
}

Result<std::string> Ipc::receive(std::size_t count, std::chrono::steady_clock::time_point deadline) {
    std::string bytes(count, '\0');
    std::size_t have = 0;
    while (have < count) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        pollfd in{m_fd, POLLIN, 0};
        int ready = poll(&in, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return Error::withMessage("sway did not answer its IPC in time");
        ssize_t got = recv(m_fd, bytes.data() + have, count - have, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return Error::withMessage("sway closed its IPC socket");
        have += static_cast<std::size_t>(got);
    }
    return bytes;
}

Result<std::string> Ipc::request(IpcMessage type, const std::string& payload,
                                 std::chrono::milliseconds timeout) {
    std::string message(kMagic, sizeof kMagic);
    const auto length = static_cast<std::uint32_t>(payload.size());
    const auto code = static_cast<std::uint32_t>(type);
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&code), 4);
    message += payload;
    if (Status sent = sendAll(message); !sent)
        return sent.error();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Result<std::string> header = receive(kHeaderSize, deadline);
    if (!header)
        return header.error();
    if (std::memcmp(header->data(), kMagic, sizeof kMagic) != 0)
        return Error::withMessage("sway's IPC answered with something that is not a reply");
    std::uint32_t replyLength = 0;
    std::uint32_t replyType = 0;
    std::memcpy(&replyLength, header->data() + sizeof kMagic, 4);
    std::memcpy(&replyType, header->data() + sizeof kMagic + 4, 4);
    if (replyType != code || replyLength > kLargestReply)
        return Error::withMessage("sway's IPC answered another request");
    return receive(replyLength, deadline);
}

} // namespace tarv::sway
