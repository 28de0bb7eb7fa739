// A token of the compositor's xdg-activation protocol, handed to a program it is to start: with
// it the compositor gives the program's first window the keyboard, as a program the user
// started from a launcher gets it.
#pragma once

#include <string>
#include <string_view>

namespace tarv {

// A new token from the compositor of $WAYLAND_DISPLAY; empty when it offers no xdg-activation or
// does not answer.
std::string requestActivationToken();

// The command line with the token set for its program (XDG_ACTIVATION_TOKEN, a leading shell
// assignment, which the start's program check skips); the line as it is without a token, or
// with a token that is no plain word.
std::string withActivationToken(std::string_view commandLine, std::string_view token);

} // namespace tarv
