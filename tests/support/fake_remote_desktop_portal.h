// A RemoteDesktop portal of the tests on the session bus the test runs on: it owns the portal's
// name, answers each request as the test set it up, and keeps every call it was made, in order.
// It serves from a thread of its own, so the client under test may block on its answers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarv::test {

class FakeRemoteDesktopPortal {
  public:
    struct Call {
        std::string member;                         // "CreateSession", "NotifyKeyboardKeycode", "Close", ...
        std::map<std::string, std::string> options; // the a{sv} options, values as text
        std::vector<std::string> arguments;         // the rest, as text, after the options
    };

    struct Behaviour {
        std::uint32_t version = 1;
        std::uint32_t devices = 7;
        // Response codes; 0 grants.
        std::uint32_t createSession = 0;
        std::uint32_t selectDevices = 0;
        std::uint32_t start = 0;
        // Start never answers: the client's wait runs out.
        bool startHangs = false;
        // What Start grants; the requested types when 0.
        std::uint32_t grantedDevices = 0;
        // From version 2 on, Start hands out "token-<n>" (n counts the Starts) unless this is false.
        bool handsOutTokens = true;
    };

    explicit FakeRemoteDesktopPortal(Behaviour behaviour);
    ~FakeRemoteDesktopPortal();
    FakeRemoteDesktopPortal(const FakeRemoteDesktopPortal&) = delete;
    FakeRemoteDesktopPortal& operator=(const FakeRemoteDesktopPortal&) = delete;

    // The portal's name is on the bus.
    bool ready() const;
    void setBehaviour(Behaviour behaviour);
    std::vector<Call> calls() const;
    std::vector<std::string> members() const;
    // Ends every session as the desktop does when the user stops the sharing.
    void closeSessions();

    struct State;

  private:
    std::unique_ptr<State> m_state;
};

} // namespace tarv::test
