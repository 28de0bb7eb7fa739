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
if [ -z "${DISPLAY:-}" ]; then
    echo "run: no X display (DISPLAY is empty). Start tarvex from a desktop session, or" >&2
    echo "     for a throwaway one: Xvfb :5 & DISPLAY=:5 $program" >&2
    exit 1
fi
exec "$program" "$@"
