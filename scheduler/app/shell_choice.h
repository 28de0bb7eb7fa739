// The scheduler's shell backend, chosen once from the session.
#pragma once

#include "platform/core/event_loop.h"
#include "platform/session/backend_choice.h"
#include "platform/shell/shell.h"

#include <memory>
#include <vector>

namespace tarv {

// The shells of a Wayland session, most wanted first.
std::vector<BackendCandidate<Shell>> waylandShells(EventLoop& loop);

// X11: the display's shell, when Qt runs on it. Wayland: the first shell of waylandShells()
// that fits and opens, else Xwayland's for its X programs, else the headless one. What the
// choice cannot do goes to stderr once.
std::unique_ptr<Shell> chooseShell(const SessionFacts& facts, EventLoop& loop, bool qtOnX11,
                                   bool windowsShown);

} // namespace tarv
