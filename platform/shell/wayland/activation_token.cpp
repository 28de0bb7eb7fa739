/*
 * Asks the compositor for an activation token over a Wayland connection opened for that one
 * request, and puts a token before a shell command line. Every failure on the way ends in an empty
 * token, which withActivationToken takes as a reason to leave the line unchanged.
 */
#include "platform/shell/wayland/activation_token.h"

#include "platform/wayland/wayland_connection.h"

#include "xdg-activation-v1-client-protocol.h"

#include <algorithm>
#include <cctype>

namespace tarv {

namespace {

// Runs while requestActivationToken waits in its roundtrip; data is that function's local string.
void onDone(void* data, xdg_activation_token_v1*, const char* token) {
    *static_cast<std::string*>(data) = token ? token : "";
}
constexpr xdg_activation_token_v1_listener kTokenListener = {onDone};

} // namespace

std::string requestActivationToken() {
    auto connection = wl::Connection::open();
    if (!connection)
        return {};
    auto* activation = static_cast<xdg_activation_v1*>(
        (*connection)->bind("xdg_activation_v1", &xdg_activation_v1_interface, 1));
    if (!activation)
        return {};
    std::string token;
    xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(activation);
    xdg_activation_token_v1_add_listener(request, &kTokenListener, &token);
    // The done event answers the commit, so the listener is set before it and the roundtrip below
    // delivers the event; without one the token stays empty.
    xdg_activation_token_v1_commit(request);
    (void)(*connection)->roundtrip();
    xdg_activation_token_v1_destroy(request);
    xdg_activation_v1_destroy(activation);
    (void)(*connection)->flush();
    return token;
}

std::string withActivationToken(std::string_view commandLine, std::string_view token) {
    // Compositors hand out printable words; anything else is not put before a shell command.
    const bool plain = !token.empty() && std::all_of(token.begin(), token.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == ':' || c == '/' || c == '+' ||
               c == '=';
    });
    if (!plain)
        return std::string(commandLine);
    // The token stands unquoted, hence the check above: "abc-1" and "foot" give
    // "XDG_ACTIVATION_TOKEN=abc-1 foot", while "a;b" leaves "foot" alone.
    return "XDG_ACTIVATION_TOKEN=" + std::string(token) + " " + std::string(commandLine);
}

} // namespace tarv
