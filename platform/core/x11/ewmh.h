// What the window manager publishes on the root window (EWMH): its client list, the active
// window, a window's process and state. The input and the shell ports both read it here.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace tarv::x11 {

class Ewmh {
  public:
    // Interns the atoms on the connection (an Xlib display's too, through XGetXCBConnection),
    // which must outlive this object. Errors come back here as empty answers, never as events.
    Ewmh(xcb_connection_t* connection, int screen);
    ~Ewmh();
    Ewmh(const Ewmh&) = delete;
    Ewmh& operator=(const Ewmh&) = delete;

    std::uint32_t root() const;
    // The root's property that changes whenever a client window comes or goes.
    std::uint32_t clientListAtom() const;

    // A window manager that died leaves its root property behind, but not its own window.
    bool windowManagerRunning();
    // The managed top-level windows in the order they were mapped.
    std::vector<std::uint32_t> clientList();
    // The same windows bottom first; empty when the window manager keeps no stacking order.
    std::vector<std::uint32_t> clientListStacking();
    // 0 when no window is active.
    std::uint32_t activeWindow();
    // Asks the window manager to activate the window, as a pager acting for the user would,
    // which focus-stealing prevention lets through.
    void requestActivation(std::uint32_t window, std::uint32_t currentlyActive);
    // The process number the window's client published; 0 when it published none.
    std::uint32_t processId(std::uint32_t window);
    bool isHidden(std::uint32_t window);

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace tarv::x11
