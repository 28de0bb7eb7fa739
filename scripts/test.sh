#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
# The run command configures the same tree without tests; switch them back on explicitly, so
# the order in which a newcomer runs the two commands never matters.
"$root/scripts/build.sh" "$root/build" -DTARVEX_WERROR=ON -DTARVEX_BUILD_TESTS=ON -DTARVEX_BUILD_BENCH=ON
# A tree that somehow built no test must fail here, not report success.
ctest --test-dir "$root/build" --output-on-failure --no-tests=error -j "${TARVEX_JOBS:-$(nproc)}" --timeout 600
