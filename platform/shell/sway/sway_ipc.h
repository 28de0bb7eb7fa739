// sway's IPC (the i3 protocol): "i3-ipc", the payload's length and type as native 32-bit
// words, then the payload. Requests are answered in order, each at once.
#pragma once

#include "platform/core/result.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace tarv::sway {

enum class IpcMessage : std::uint32_t {
    RunCommand = 0,
    GetTree = 4,
};

class Ipc {
  public:
    // socketPath empty: $SWAYSOCK.
    static Result<std::unique_ptr<Ipc>> connect(const std::string& socketPath = {});
    // Talks over a socket already connected (the tests' fake sway); takes it.
    explicit Ipc(int fd) : m_fd(fd) {}
    ~Ipc();
    Ipc(const Ipc&) = delete;
    Ipc& operator=(const Ipc&) = delete;

    // The reply's payload; an error when sway does not answer in time or answers another type.
    Result<std::string> request(IpcMessage type, const std::string& payload = {},
                                std::chrono::milliseconds timeout = std::chrono::seconds(2));

  private:
    Status sendAll(const std::string& bytes);
    Result<std::string> receive(std::size_t count, std::chrono::steady_clock::time_point deadline);

    int m_fd = -1;
};

} // namespace tarv::sway
