#include "platform/shell/shell.h"

namespace tarv {

Shell::~Shell() = default;

std::string_view sessionEndWord(SessionEnd how) {
    switch (how) {
    case SessionEnd::RestartSession:
        return "restart-session";
    case SessionEnd::Reboot:
        return "reboot";
    case SessionEnd::Logout:
        return "logout";
    }
    return "logout";
}

} // namespace tarv
