// A keyboard that stays plugged in while a test runs on KWin: a compositor without one makes the
// seat's keyboard only with the first device, and the first key of that device is lost. It
// binds KWin's fake input (granted by the session's desktop entry), says "plugged" on stdout
// once KWin has taken it, and stays until it is ended or its standard input closes.
// It is also the keys a user types: each line on standard input is a list of
// "<evdev code>:<1 down|0 up>" separated by spaces, sent in order; "typed" on stdout once KWin
// has taken them all.
#include "fake-input-client-protocol.h"

#include <wayland-client.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Found {
    std::uint32_t name = 0;
};

void onGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t) {
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0)
        static_cast<Found*>(data)->name = name;
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kListener = {onGlobal, onGlobalRemove};

// False for a line that is not keys: the test made a mistake, and nothing of the line is sent.
bool sendKeys(org_kde_kwin_fake_input* input, const std::string& line) {
    std::istringstream words(line);
    std::string word;
    std::vector<std::pair<std::uint32_t, bool>> keys;
    while (words >> word) {
        char* end = nullptr;
        const unsigned long code = std::strtoul(word.c_str(), &end, 10);
        if (end == word.c_str() || code > 0x2ff ||
            (std::strcmp(end, ":1") != 0 && std::strcmp(end, ":0") != 0))
            return false;
        keys.emplace_back(static_cast<std::uint32_t>(code), end[1] == '1');
    }
    for (const auto& [code, down] : keys)
        org_kde_kwin_fake_input_keyboard_key(
            input, code, down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    return true;
}

} // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "kwin_keyboard: no Wayland display\n");
        return 1;
    }
    Found found;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kListener, &found);
    wl_display_roundtrip(display);
    if (found.name == 0) {
        std::fprintf(stderr, "kwin_keyboard: KWin offers no fake input to this program\n");
        return 1;
    }
    auto* input = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, found.name, &org_kde_kwin_fake_input_interface, 4));
    org_kde_kwin_fake_input_authenticate(input, "tarvex tests", "a keyboard that stays plugged in");
    if (wl_display_roundtrip(display) < 0)
        return 1;
    std::printf("plugged\n");
    std::fflush(stdout);

    std::string pending;
    while (true) {
        if (wl_display_flush(display) < 0 && errno != EAGAIN)
            return 1;
        pollfd watched[2] = {{wl_display_get_fd(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if ((watched[0].revents & POLLIN) && wl_display_dispatch(display) < 0)
            return 1;
        if (watched[0].revents & (POLLERR | POLLHUP))
            return 1;
        if (!(watched[1].revents & (POLLIN | POLLHUP)))
            continue;
        char buffer[512];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0)
            return 0;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const bool sent = sendKeys(input, pending.substr(0, end));
            // The round trip: KWin has taken every key before the test hears of them.
            if (wl_display_roundtrip(display) < 0)
                return 1;
            std::printf(sent ? "typed\n" : "not keys\n");
            std::fflush(stdout);
        }
    }
}
