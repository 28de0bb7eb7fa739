#!/usr/bin/env bash
# Builds the Debian packages, checks them with lintian and hardening-check, installs them,
# runs the checks of debian/tests against the installed packages (the scheduler under xvfb-run
# and openbox runs an event; a C program builds through pkg-config), purges them and checks
# that nothing of them is left behind.
# Needs root (or sudo) on a Debian 12 test machine: scripts/deb-test.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-$root/build-deb}"
packages=(tarvex libtarvhook1 libtarvhook-dev)
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
apt_options=(-y -qq -o DPkg::Lock::Timeout=600)

fail() {
    echo "deb-test: $*" >&2
    exit 1
}
installed() {
    dpkg-query -W -f='${Status}\n' "$@" 2>/dev/null | grep -q 'installed\|config-files'
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for package in "${packages[@]}"; do
    if installed "$package"; then fail "$package is already installed here; purge it first"; fi
done
mapfile -t debs < <("$root/scripts/build-deb.sh" "$build_dir")
echo "deb-test: built ${debs[*]} (${SECONDS} s)"

changes=$(ls "$build_dir"/tarvex_*.changes)
lintian --pedantic --display-info --fail-on error,warning "$changes" 2>&1 |
    grep -v 'running with root privileges' || true
lintian --pedantic --fail-on error,warning "$changes" >/dev/null 2>&1 || fail "lintian reports errors or warnings"

# hardening-check on every program and library the packages ship. Control-flow protection is
# not asked for: Debian 12's C library start files carry no CET note, so no program linked
# against them has one (/usr/bin/ls neither), though every object is built with -fcf-protection.
# Fortify is asked of the programs; a library whose only fortifiable calls have sizes the
# compiler cannot know (std::string's and std::vector's memcpy) shows none protected.
mkdir "$work/unpacked"
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$work/unpacked"; done
checked=0
while IFS= read -r -d '' file; do
    options=(--nocfprotection --quiet)
    case "$file" in */lib/*) options+=(--nofortify) ;; esac
    hardening-check "${options[@]}" "$file" || fail "hardening-check: ${file#"$work"/unpacked}"
    checked=$((checked + 1))
done < <(find "$work/unpacked" -type f \( -path '*/bin/*' -o -name '*.so*' \) -print0)
echo "deb-test: hardening-check passed on $checked programs and libraries (${SECONDS} s)"

# Other packages may come and go on the machine meanwhile, so the comparison looks at what is
# the packages': every path they shipped, and every path that bears their name.
snapshot() {
    find /usr /etc /opt /var/lib /var/cache -xdev -print 2>/dev/null | LC_ALL=C sort
}
snapshot >"$work/before"

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get install "${apt_options[@]}" --no-install-recommends "${debs[@]}" >"$work/apt-install.log" 2>&1 ||
    fail "apt-get install failed: $(tail -n 20 "$work/apt-install.log")"
echo "deb-test: installed $(dpkg-query -W -f='${Package} ${Version}  ' "${packages[@]}") (${SECONDS} s)"
dpkg-query -L "${packages[@]}" | grep -vx '/\.' | LC_ALL=C sort -u >"$work/shipped"
purge() {
    "${sudo_cmd[@]}" apt-get purge "${apt_options[@]}" "${packages[@]}" >"$work/apt-purge.log" 2>&1
}
trap 'purge || true; rm -rf "$work"' EXIT

man -w tarvex >/dev/null || fail "no man page for tarvex"
desktop-file-validate /usr/share/applications/org.tarvex.Tarvex.desktop || fail "desktop entry refused"
appstreamcli validate --no-net /usr/share/metainfo/org.tarvex.Tarvex.metainfo.xml >/dev/null ||
    fail "metainfo refused"
# The user unit is there for those who enable it, and enabled for nobody.
[ -f /usr/lib/systemd/user/tarvex.service ] || fail "no systemd user unit"
enabled=$(find /etc/systemd/user -name tarvex.service 2>/dev/null || true)
[ -z "$enabled" ] || fail "the package enabled the user unit: $enabled"
# No generic names on the PATH: every program in /usr/bin bears the product's name.
generic=$(grep '^/usr/bin/.' "$work/shipped" | grep -v '^/usr/bin/tarvex' || true)
[ -z "$generic" ] || fail "on the PATH: $generic"

# The checks autopkgtest runs, each with a scratch directory of its own as AUTOPKGTEST_TMP.
for test in scheduler c-consumer; do
    mkdir "$work/$test"
    (cd "$root" && AUTOPKGTEST_TMP="$work/$test" "debian/tests/$test") || fail "debian/tests/$test failed"
    echo "deb-test: debian/tests/$test passed (${SECONDS} s)"
done

purge || fail "apt-get purge failed: $(tail -n 20 "$work/apt-purge.log")"
trap 'rm -rf "$work"' EXIT
for package in "${packages[@]}"; do
    if installed "$package"; then fail "dpkg still knows $package after the purge"; fi
done
snapshot >"$work/after"
# Left over: a shipped path that was not there before, or a new path with the packages' names.
LC_ALL=C comm -23 "$work/shipped" "$work/before" | while read -r path; do
    if [ -e "$path" ]; then echo "$path"; fi
done >"$work/left"
LC_ALL=C comm -13 "$work/before" "$work/after" | grep -i 'tarvex\|tarvhook' >>"$work/left" || true
if [ -s "$work/left" ]; then
    cat "$work/left" >&2
    fail "the purge left these behind"
fi
echo "deb-test: purged; nothing left behind (${SECONDS} s)"
