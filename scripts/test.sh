#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" -DTARVEX_WERROR=ON
ctest --test-dir "$root/build" --output-on-failure -j "${TARVEX_JOBS:-$(nproc)}" --timeout 600
