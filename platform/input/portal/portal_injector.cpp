#include "platform/input/portal/portal_injector.h"

#include "platform/input/portal/remote_desktop.h"
#include "platform/input/portal/restore_token.h"
#include "platform/input/portal/seat_keymap.h"
#include "platform/input/portal/window_focus.h"
#include "platform/input/x11/key_table.h"
#include "platform/input/xkb/modifier_keys.h"

#include <array>
#include <cstdio>
#include <thread>
#include <vector>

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
constexpr std::chrono::milliseconds kFocusLookInterval{10};

class PortalInjector final : public InputInjector {
  public:
    PortalInjector(std::unique_ptr<RemoteDesktop> portal, PortalSettings settings)
        : m_portal(std::move(portal)), m_settings(std::move(settings)) {
        if (m_settings.keymap) {
            m_keyboard = std::make_unique<xkb::KeyboardState>(*m_settings.keymap);
            m_modifierKeys = std::make_unique<xkb::ModifierKeyFinder>(*m_settings.keymap);
        }
    }

    void inject(const EventMsg& event) override {
        if (isKeyMessage(event.message))
            injectKey(event);
        else if (isMouseMessage(event.message))
            injectMouse(event);
    }

    void flush() override {
        if (m_ready)
            check(m_portal->flush());
    }

    void playbackStopped() override {
        // What the macro left down goes up; the user's own mouse may move before the next play;
        // a refusal is asked again then.
        if (m_ready && m_portal->usable()) {
            for (std::size_t virtualKey = 0; virtualKey < m_pressed.size(); ++virtualKey) {
                if (m_pressed[virtualKey].keycode || m_pressed[virtualKey].keysym)
                    injectKey(EventMsg{WM_KEYUP, static_cast<std::uint16_t>(virtualKey), 0, 0});
            }
            flush();
        }
        m_pressed.fill(Pressed{});
        m_downKeycodes.clear();
        if (m_settings.keymap)
            m_keyboard = std::make_unique<xkb::KeyboardState>(*m_settings.keymap);
        m_pointerKnown = false;
        m_refused = false;
    }

  private:
    struct Pressed {
        std::uint32_t keycode = 0;
        std::uint32_t keysym = 0;
    };

    void say(const std::string& line) {
        if (m_settings.say)
            m_settings.say(line);
        else
            std::fprintf(stderr, "libtarvhook: %s\n", line.c_str());
    }

    // The session is made at the first event that needs it, and made again when the desktop has
    // ended the last one; a refusal holds for the rest of the playback.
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
        const std::uint64_t target = m_settings.focusedWindow ? m_settings.focusedWindow() : 0;
        auto started = m_portal->start(token, m_settings.consentWait);
        if (!started) {
            refuse(started.error().message);
            return false;
        }
        if (target)
            awaitFocusBack(target);
        if (keepsToken) {
            // A token is spent by the Start it was given to: the new one replaces it, or none is left.
            if (Status kept = replaceRestoreToken(m_settings.tokenPath, started->restoreToken); !kept)
                say("the consent to remote control cannot be kept: " + kept.error().message);
        }
        m_pointerGranted = started->devices & kPointerDevice;
        if (!m_pointerGranted)
            say("the desktop granted the keyboard only: the mouse records of macros are not played");
        m_ready = true;
        return true;
    }

    // The portal answers once the user has said yes; the desktop closes its dialog and hands the
    // keyboard back in its own time.
    void awaitFocusBack(std::uint64_t target) {
        const std::int64_t looks = m_settings.focusReturnWait / kFocusLookInterval;
        for (std::int64_t look = 0; m_settings.focusedWindow() != target; ++look) {
            if (look >= looks) {
                say("the keyboard did not come back from the desktop's consent dialog to the window the "
                    "macro plays into; it plays into the window that has the keyboard now");
                return;
            }
            if (m_settings.pause)
                m_settings.pause(kFocusLookInterval);
            else
                std::this_thread::sleep_for(kFocusLookInterval);
        }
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

    bool sendKeycode(std::uint32_t keycode, bool press) {
        if (m_keyboard)
            press ? m_keyboard->press(keycode) : m_keyboard->release(keycode);
        check(m_portal->keycode(static_cast<int>(keycode), press));
        return true;
    }

    // Presses the key with the modifiers the keymap wants for it: the Shift or AltGr the key's
    // level needs goes down around it, and a played one it must not have goes up around it.
    void pressWithModifiers(std::uint32_t keycode, xkb::ModifierMask wanted) {
        const xkb::ModifierKeys around = m_modifierKeys->around(wanted, *m_keyboard, m_downKeycodes);
        for (std::uint32_t key : around.release)
            sendKeycode(key, false);
        for (std::uint32_t key : around.press)
            sendKeycode(key, true);
        sendKeycode(keycode, true);
        for (std::uint32_t key : around.press)
            sendKeycode(key, false);
        for (std::uint32_t key : around.release)
            sendKeycode(key, true);
    }

    void injectKey(const EventMsg& event) {
        const auto virtualKey = static_cast<std::uint8_t>(event.paramL & 0xFF);
        const auto scanCode = static_cast<std::uint8_t>(event.paramL >> 8);
        const bool press = isKeyDownMessage(event.message);
        if (!ready())
            return;
        if (!press) {
            // The release goes where the press went, whatever the keymap says since.
            const Pressed key = m_pressed[virtualKey];
            m_pressed[virtualKey] = Pressed{};
            if (key.keycode) {
                std::erase(m_downKeycodes, key.keycode);
                sendKeycode(key.keycode, false);
            } else if (const std::uint32_t keysym =
                           key.keysym ? key.keysym : x11::keysymsForVirtualKey(virtualKey).unshifted) {
                check(m_portal->keysym(keysym, false));
            }
            return;
        }
        Pressed key;
        std::optional<xkb::ModifierMask> modifiers;
        if (m_keyboard) {
            if (auto choice = m_settings.keymap->keyFor(virtualKey, scanCode, m_keyboard->state())) {
                key.keycode = choice->keycode;
                modifiers = choice->modifiers;
            }
        } else {
            key.keycode = scanCode; // the scan code is the evdev keycode of the recording's keyboard
        }
        if (key.keycode == 0)
            key.keysym = x11::keysymsForVirtualKey(virtualKey).unshifted;
        if (key.keycode == 0 && key.keysym == 0)
            return;
        if (m_pressed[virtualKey].keycode == key.keycode && key.keycode != 0) {
            // A repeat of a key already down: the desktop repeats it to the window itself.
            sendKeycode(key.keycode, true);
            return;
        }
        m_pressed[virtualKey] = key;
        if (key.keycode == 0) {
            check(m_portal->keysym(key.keysym, true));
            return;
        }
        m_downKeycodes.push_back(key.keycode);
        if (modifiers && m_keyboard)
            pressWithModifiers(key.keycode, *modifiers);
        else
            sendKeycode(key.keycode, true);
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
    std::unique_ptr<xkb::KeyboardState> m_keyboard;
    std::unique_ptr<xkb::ModifierKeyFinder> m_modifierKeys;
    bool m_ready = false;
    bool m_refused = false;
    bool m_pointerGranted = false;
    bool m_toldSendFailure = false;
    bool m_pointerKnown = false;
    double m_pointerX = 0;
    double m_pointerY = 0;
    std::array<Pressed, 256> m_pressed{};
    std::vector<std::uint32_t> m_downKeycodes;
};

} // namespace

Result<std::unique_ptr<InputInjector>> openPortalInjector(PortalSettings settings) {
    auto portal = RemoteDesktop::connect(kConnectWait);
    if (!portal)
        return portal.error();
    if (!(portal.value()->availableDevices() & kKeyboardDevice))
        return Error::withMessage("the desktop portal's remote desktop offers no keyboard");
    return std::unique_ptr<InputInjector>(
        std::make_unique<PortalInjector>(std::move(portal.value()), std::move(settings)));
}

Result<std::unique_ptr<InputInjector>> openDesktopPortalInjector() {
    PortalSettings settings;
    settings.tokenPath = restoreTokenPath();
    if (auto keymap = userKeymap())
        settings.keymap = std::move(keymap.value());
    settings.focusedWindow = windowListFocus();
    return openPortalInjector(std::move(settings));
}

} // namespace tarv::portal
