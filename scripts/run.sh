#!/usr/bin/env bash
# Installs what is needed, builds, and starts the scheduler on the user's display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" -DTARVEX_BUILD_TESTS=OFF -DTARVEX_BUILD_BENCH=OFF
program="$root/build/scheduler/app/tarvex"
if [ ! -x "$program" ]; then
    echo "run: the scheduler program is not built yet; the libraries built fine."
    exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # tarvex runs its events without a display; the form needs one.
    echo "run: no display (DISPLAY and WAYLAND_DISPLAY are empty): tarvex runs its events unseen." >&2
    echo "     To see the form on a throwaway X display with a window manager:" >&2
    echo "       Xvfb :5 & DISPLAY=:5 openbox & DISPLAY=:5 $program" >&2
fi
exec "$program" "$@"
