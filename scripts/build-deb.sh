#!/usr/bin/env bash
# Builds the Debian packages with dpkg-buildpackage: scripts/build-deb.sh [output-dir]
# (default build-deb/). Prints the paths of the tarvex, libtarvhook1 and libtarvhook-dev
# packages, one a line. The tree's files (tracked and new, as git lists them) are copied into
# output-dir/source first, so the build sees a clean tree and writes nothing into this one.
# Hardening comes from dpkg-buildflags (debian/rules) and the build's own flags.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build-deb}"
"$root/scripts/install-deps.sh" >&2

mkdir -p "$out"
out="$(cd "$out" && pwd)"
rm -rf "$out/source"
rm -f "$out"/*.deb "$out"/*.changes "$out"/*.buildinfo
mkdir "$out/source"
# A file deleted but not yet committed is listed and must be passed over.
git -C "$root" ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do
        if [ -e "$root/$file" ] || [ -L "$root/$file" ]; then printf '%s\0' "$file"; fi
    done |
    tar -C "$root" --null -T - -cf - | tar -C "$out/source" -xf -

(cd "$out/source" &&
    DEB_BUILD_OPTIONS="parallel=${TARVEX_JOBS:-$(nproc)} ${DEB_BUILD_OPTIONS:-}" \
        dpkg-buildpackage -us -uc -b) >&2
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
for package in tarvex libtarvhook1 libtarvhook-dev; do
    deb="$out/${package}_${version}_${arch}.deb"
    [ -f "$deb" ] || { echo "build-deb: $deb was not made" >&2; exit 1; }
    echo "$deb"
done
