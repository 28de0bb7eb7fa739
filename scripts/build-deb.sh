#!/usr/bin/env bash
# Builds the Debian package: scripts/build-deb.sh [build-dir]; prints the path of the .deb.
# The package installs under /usr with the project's libraries in /usr/lib/tarvex, found by a
# run path relative to the programs; its dependencies are computed by dpkg-shlibdeps. -O2 as
# Debian builds (GCC 12 gives false -Wrestrict warnings at -O3); cpack strips the binaries.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-$root/build-deb}"
"$root/scripts/install-deps.sh" >&2
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_WERROR=ON \
    -DTARVEX_BUILD_TESTS=OFF -DTARVEX_BUILD_BENCH=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=lib/tarvex >&2
cmake --build "$build_dir" -j "${TARVEX_JOBS:-$(nproc)}" >&2
rm -f "$build_dir"/tarvex_*.deb
(cd "$build_dir" && cpack -G DEB >&2)
ls "$build_dir"/tarvex_*.deb
