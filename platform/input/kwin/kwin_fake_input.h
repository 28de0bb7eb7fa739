// Playing macros on KWin through its fake-input protocol (org_kde_kwin_fake_input). KWin offers
// it only to a program whose desktop entry asks for it
// (X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input, Exec the program's full path).
#pragma once

#include "platform/core/event_loop.h"
#include "platform/core/result.h"
#include "platform/input/input_injector.h"

#include <memory>
#include <string>

namespace tarv::kwin {

// Connects to the compositor of WAYLAND_DISPLAY and takes the seat's keymap. The loop watches
// the connection from then on and must outlive the injector. An error, in words for the user,
// when KWin does not offer fake input to this program.
Result<std::unique_ptr<InputInjector>> openKWinFakeInput(EventLoop& loop);

// Why KWin offers no fake input to the program, and what grants it.
std::string fakeInputRefusedReason(const std::string& programFile);

} // namespace tarv::kwin
