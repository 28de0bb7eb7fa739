// Inside of the X11 input port; includes Xlib, so only the backend's own files include it.
// The input port on an X display. The user's input is watched with the RECORD extension on a
// connection of its own; injection, key grabs, the keyboard mapping and the shell's window
// events use a second connection. Both are watched by the loop the port is given: no threads.
//
// What X11 cannot do: a hook procedure's answer cannot swallow an event, because RECORD sees
// events only after the server has delivered them; only keys taken with grabKey() are kept
// from applications. Played-back input cannot block the user's own input either.
#pragma once

#include "platform/core/event_loop.h"
#include "platform/core/x11/ewmh.h"
#include "platform/input/input_injector.h"
#include "platform/input/input_port_base.h"
#include "platform/input/x11/keyboard_mapping.h"

#include <X11/Xlib.h>
#include <X11/extensions/record.h>

#include <bitset>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tarv::x11 {

class X11InputPort final : public InputPortBase {
  public:
    // nullptr when the display cannot be opened or lacks RECORD or XTEST.
    static std::unique_ptr<X11InputPort> open(EventLoop& loop, Clock& clock,
                                              const char* displayName = nullptr);
    ~X11InputPort() override;

    void beep(int alert) override;
    bool grabKey(std::uint8_t virtualKey) override;
    void releaseKey(std::uint8_t virtualKey) override;
    AsyncKeyState asyncKeyState(std::uint8_t virtualKey) override;

    void playThrough(std::unique_ptr<InputInjector> injector) { m_injector = std::move(injector); }
    std::string unavailableReason() const override {
        return m_injector ? m_injector->unavailableReason() : "";
    }

    // Reads and hands on whatever both connections hold now; the event loop calls it too.
    void processPending();
    Display* controlDisplay() const { return m_control; }

  protected:
    void inject(const EventMsg& event) override;
    void flushInjected() override;
    void playbackStopped() override;
    void hooksChanged() override;
    std::size_t injectionRoom(std::chrono::nanoseconds now, std::chrono::nanoseconds& resumeAt) override;

  private:
    struct RawEvent {
        int type;
        std::uint8_t detail;
        std::int16_t rootX;
        std::int16_t rootY;
        std::uint16_t state;
        std::uint32_t time;
    };
    struct Injected {
        int type;
        std::uint8_t detail;
        std::uint32_t tick;
    };

    X11InputPort(EventLoop& loop, Clock& clock, Display* control, Display* data);
    bool start();
    static void recordCallback(XPointer closure, XRecordInterceptData* data);
    void processRecorded();
    void processControl();
    void handleRaw(const RawEvent& raw);
    bool takeInjected(const RawEvent& raw);
    void noteInjected(int type, std::uint8_t detail);
    void refreshClientList();
    bool serverHoldsKeyPressedAs(std::uint8_t virtualKey);
    void scheduleRestore();
    void stopServerRepeat(std::uint8_t keycode);
    void restoreServerRepeat();

    Display* m_control;
    Display* m_data;
    XRecordContext m_context = 0;
    bool m_started = false;
    EventLoop::WatchId m_dataWatch = 0;
    EventLoop::WatchId m_controlWatch = 0;
    EventLoop::TimerId m_restoreTimer = 0;
    EventLoop::TimerId m_nudgeTimer = 0;
    KeyboardMapping m_keys;
    std::vector<RawEvent> m_raw;
    std::deque<Injected> m_injected;
    std::array<std::uint8_t, 256> m_typedKeycode{}; // keycode each injected virtual key went down on
    std::array<std::uint8_t, 256> m_pressedAs{};    // virtual key each keycode went down as, 0 when up
    bool m_altDown = false;
    bool m_ctrlDown = false;
    bool m_keySinceAlt = false;
    std::map<std::uint8_t, std::vector<std::uint8_t>> m_grabs;
    std::unique_ptr<Ewmh> m_ewmh;
    bool m_useClientList = false;
    int m_xkbEventBase = -1;
    std::set<Window> m_topLevels;
    std::bitset<256> m_repeatChecked;
    std::vector<std::uint8_t> m_repeatStopped;
    std::unique_ptr<InputInjector> m_injector;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tarv::x11
