#include "recorder/hooks/hook_context.h"

#include "platform/core/event_loop.h"
#include "platform/input/input_port_base.h"
#include "platform/input/x11/x11_input_port.h"
#include "platform/ui/ui.h"

#include <cstdlib>
#include <memory>

namespace tarv::rec {

namespace {

// Stands in when no display can be opened: hooks install, nothing is seen or typed.
class DetachedInputPort final : public InputPortBase {
  public:
    void beep(int) override {}
    bool grabKey(std::uint8_t) override { return false; }
    void releaseKey(std::uint8_t) override {}

  protected:
    void inject(const EventMsg&) override {}
};

} // namespace

InputPort& hookInputPort() {
    if (InputPort* port = currentInputPort())
        return *port;
    // Never destroyed: the library's unload handlers still remove hooks at exit.
    static DetachedInputPort* detached = new DetachedInputPort;
    // The display is tried again later when the event loop to watch it is not running yet.
    if (!currentEventLoop())
        return *detached;
    static InputPort* own = [] {
        InputPort* port = nullptr;
        if (std::getenv("DISPLAY"))
            port = x11::openX11InputPort().release();
        return port ? port : detached;
    }();
    setCurrentInputPort(own);
    return *own;
}

int systemModalBox(std::string_view text, const char* caption, unsigned style) {
    InputPort& port = hookInputPort();
    port.beginSystemModal();
    // The layer cannot name a foreign active window by its handle; the box has no owner.
    int answer = ui::messageBox(0, text, caption, style | ui::MB_SYSTEMMODAL);
    port.endSystemModal();
    return answer;
}

} // namespace tarv::rec
