// A client of the desktop portal's RemoteDesktop interface on the session bus: the session's
// set-up (the user's consent at Start) and the input it then sends into the desktop.
#pragma once

#include "platform/core/result.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace tarv::portal {

// Device types of SelectDevices and of Start's answer.
inline constexpr std::uint32_t kKeyboardDevice = 1;
inline constexpr std::uint32_t kPointerDevice = 2;

// The first portal version that keeps a session's consent across sessions with a token.
inline constexpr std::uint32_t kFirstVersionWithRestoreToken = 2;

// The answer codes of a portal request: 0 granted, 1 the user said no, 2 anything else.
inline constexpr std::uint32_t kResponseGranted = 0;
inline constexpr std::uint32_t kResponseCancelled = 1;

struct StartedSession {
    std::uint32_t devices = 0;
    // The token that brings the consent back for the next session; empty when the portal gave
    // none (before version 2).
    std::string restoreToken;
};

class RemoteDesktop {
  public:
    RemoteDesktop(const RemoteDesktop&) = delete;
    RemoteDesktop& operator=(const RemoteDesktop&) = delete;
    ~RemoteDesktop();

    // A connection of its own to the session bus, and the interface's version and device types;
    // fails when no portal serves RemoteDesktop there.
    static Result<std::unique_ptr<RemoteDesktop>> connect(std::chrono::milliseconds timeout);

    std::uint32_t version() const { return m_version; }
    std::uint32_t availableDevices() const { return m_availableDevices; }

    // CreateSession, SelectDevices (keyboard and pointer) and Start, each waiting for its request's
    // answer. Start shows the desktop's consent dialog unless restoreToken brings a consent back;
    // consentWait is how long the user has to answer it. A token is asked for on version 2 and
    // later only.
    Result<StartedSession> start(const std::string& restoreToken, std::chrono::milliseconds consentWait);
    bool started() const { return m_started; }
    // False once the portal or the desktop closed the session, or the bus went away.
    bool usable();

    // Each event waits for the portal's answer, which keeps them in order; flush() writes what
    // may be left queued.
    Status keycode(int evdevKeycode, bool pressed);
    Status keysym(std::uint32_t keysym, bool pressed);
    Status pointerMotion(double dx, double dy);
    Status pointerButton(int evdevButton, bool pressed);
    Status flush();

    // Ends the session (the desktop stops showing that it is being controlled).
    void close();

  private:
    struct Bus;
    explicit RemoteDesktop(std::unique_ptr<Bus> bus);

    std::unique_ptr<Bus> m_bus;
    std::uint32_t m_version = 0;
    std::uint32_t m_availableDevices = 0;
    bool m_started = false;
};

} // namespace tarv::portal
