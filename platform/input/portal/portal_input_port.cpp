#include "platform/input/portal/portal_input_port.h"

#include "platform/input/portal/remote_desktop.h"
#include "platform/input/portal/restore_token.h"
#include "platform/input/x11/key_table.h"

#include <array>
#include <cstdio>

namespace tarv::portal {

namespace {

// evdev's BTN_LEFT, BTN_RIGHT and BTN_MIDDLE.
constexpr int kLeftButton = 0x110;
constexpr int kRightButton = 0x111;
constexpr int kMiddleButton = 0x112;
// Without a stream the portal moves the pointer only relatively: a move this far up and left
// puts it in the corner of the desktop, the known place relative moves then count from.
constexpr double kToTheCorner = -100000.0;
constexpr std::chrono::milliseconds kConnectWait{5000};

class PortalInputPort final : public InputPortBase {
  public:
    PortalInputPort(EventLoop& loop, Clock& clock, std::unique_ptr<RemoteDesktop> portal,
                    PortalSettings settings)
        : InputPortBase(loop, clock), m_portal(std::move(portal)), m_settings(std::move(settings)) {}

    void beep(int) override {}
    // The desktop keeps its keys; a portal session cannot hold one back.
    bool grabKey(std::uint8_t) override { return false; }
    void releaseKey(std::uint8_t) override {}

  protected:
    void inject(const EventMsg& event) override {
        if (isKeyMessage(event.message))
            injectKey(event);
        else if (isMouseMessage(event.message))
            injectMouse(event);
    }

    void flushInjected() override {
        if (m_ready)
            check(m_portal->flush());
    }

    void playbackStopped() override {
        // The user's own mouse may move before the next play; a refusal is asked again then.
        m_pointerKnown = false;
        m_refused = false;
    }

  private:
    struct Pressed {
        int keycode = 0;
        std::uint32_t keysym = 0;
    };

    void say(const std::string& line) {
        if (m_settings.say)
            m_settings.say(line);
        else
            std::fprintf(stderr, "tarvex: %s\n", line.c_str());
    }

    // Once per playback: the session is made at the first event that needs it, and made again
    // when the desktop has ended the last one.
    bool ready() {
        if (m_ready && m_portal->usable())
            return true;
        if (m_refused)
            return false;
        if (m_ready) {
            say("the desktop ended the remote control session; asking again");
            m_ready = false;
            m_portal->close();
            auto again = RemoteDesktop::connect(kConnectWait);
            if (!again) {
                refuse(again.error().message);
                return false;
            }
            m_portal = std::move(again.value());
        }
        const bool keepsToken =
            m_portal->version() >= kFirstVersionWithRestoreToken && !m_settings.tokenPath.empty();
        const std::string token = keepsToken ? readRestoreToken(m_settings.tokenPath) : std::string();
        auto started = m_portal->start(token, m_settings.consentWait);
        if (!started) {
            refuse(started.error().message);
            return false;
        }
        if (keepsToken) {
            // A token is spent by the Start it was given to: the new one replaces it, or none is left.
            if (Status kept = replaceRestoreToken(m_settings.tokenPath, started->restoreToken); !kept)
                say("the remote control consent cannot be kept: " + kept.error().message);
        }
        if (!(started->devices & kPointerDevice))
            say("the desktop granted the keyboard only: mouse records of macros are not played");
        m_pointerGranted = started->devices & kPointerDevice;
        m_ready = true;
        return true;
    }

    void refuse(const std::string& why) {
        m_refused = true;
        say("the macro cannot play: " + why);
    }

    void check(const Status& sent) {
        if (!sent && !m_toldSendFailure) {
            m_toldSendFailure = true;
            say("input cannot be sent to the desktop: " + sent.error().message);
        }
    }

    void injectKey(const EventMsg& event) {
        const auto virtualKey = static_cast<std::uint8_t>(event.paramL & 0xFF);
        const auto scanCode = static_cast<std::uint8_t>(event.paramL >> 8);
        const bool press = isKeyDownMessage(event.message);
        Pressed key;
        if (press) {
            if (m_settings.keys) {
                key.keycode = m_settings.keys(virtualKey, scanCode).value_or(0);
            } else if (scanCode != 0) {
                key.keycode = scanCode; // the scan code is the evdev keycode of the recording's keyboard
            }
            if (key.keycode == 0)
                key.keysym = x11::keysymsForVirtualKey(virtualKey).unshifted;
        } else {
            // The release goes where the press went.
            key = m_pressed[virtualKey];
            if (key.keycode == 0 && key.keysym == 0)
                key.keysym = x11::keysymsForVirtualKey(virtualKey).unshifted;
        }
        m_pressed[virtualKey] = press ? key : Pressed{};
        if ((key.keycode == 0 && key.keysym == 0) || !ready())
            return;
        check(key.keycode ? m_portal->keycode(key.keycode, press) : m_portal->keysym(key.keysym, press));
    }

    void injectMouse(const EventMsg& event) {
        const double x = static_cast<std::int16_t>(event.paramL);
        const double y = static_cast<std::int16_t>(event.paramH);
        if (!ready() || !m_pointerGranted)
            return;
        if (!m_pointerKnown) {
            check(m_portal->pointerMotion(kToTheCorner, kToTheCorner));
            m_pointerX = 0;
            m_pointerY = 0;
            m_pointerKnown = true;
        }
        if (x != m_pointerX || y != m_pointerY)
            check(m_portal->pointerMotion(x - m_pointerX, y - m_pointerY));
        m_pointerX = x;
        m_pointerY = y;
        int button = 0;
        bool press = false;
        switch (event.message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            button = kLeftButton;
            press = event.message == WM_LBUTTONDOWN;
            break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            button = kRightButton;
            press = event.message == WM_RBUTTONDOWN;
            break;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
            button = kMiddleButton;
            press = event.message == WM_MBUTTONDOWN;
            break;
        default:
            break; // moves, and double clicks that the desktop makes from presses itself
        }
        if (button)
            check(m_portal->pointerButton(button, press));
    }

    std::unique_ptr<RemoteDesktop> m_portal;
    PortalSettings m_settings;
    bool m_ready = false;
    bool m_refused = false;
    bool m_pointerGranted = false;
    bool m_toldSendFailure = false;
    bool m_pointerKnown = false;
    double m_pointerX = 0;
    double m_pointerY = 0;
    std::array<Pressed, 256> m_pressed{};
};

} // namespace

Result<std::unique_ptr<InputPortBase>> openPortalInputPort(EventLoop& loop, Clock& clock,
                                                           PortalSettings settings) {
    auto portal = RemoteDesktop::connect(kConnectWait);
    if (!portal)
        return portal.error();
    if (!(portal.value()->availableDevices() & kKeyboardDevice))
        return Error::withMessage("the desktop portal's remote desktop offers no keyboard");
    return std::unique_ptr<InputPortBase>(
        std::make_unique<PortalInputPort>(loop, clock, std::move(portal.value()), std::move(settings)));
}

} // namespace tarv::portal
