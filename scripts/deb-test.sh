#!/usr/bin/env bash
# Builds the .deb, installs it with apt-get, starts the installed tarvex under a throwaway Xvfb
# with openbox, then purges the package and checks that nothing of it is left behind.
# Needs root (or sudo) on a Debian 12 test machine: scripts/deb-test.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tests/support/xvfb.sh"
build_dir="${1:-$root/build-deb}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
apt_options=(-y -qq -o DPkg::Lock::Timeout=300)

fail() {
    echo "deb-test: $*" >&2
    exit 1
}
work=$(mktemp -d)
cleanup() {
    [ -n "${tarvex_pid:-}" ] && kill "$tarvex_pid" 2>/dev/null
    [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT

if dpkg-query -W -f='${Status}' tarvex 2>/dev/null | grep -q installed; then
    fail "tarvex is already installed here; purge it first (apt-get purge tarvex)"
fi
deb=$("$root/scripts/build-deb.sh" "$build_dir" | tail -n1)
echo "deb-test: built $deb"
lintian --fail-on error "$deb" 2>&1 | grep -v 'running with root privileges' || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"

# Other packages may come and go on the machine meanwhile, so the comparison looks at what is
# the package's: every path it shipped, and every path that bears its name.
snapshot() {
    find /usr /etc /opt /var/lib /var/cache -xdev -print 2>/dev/null | LC_ALL=C sort
}
snapshot >"$work/before"

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get install "${apt_options[@]}" "$deb" >"$work/apt-install.log" 2>&1 ||
    fail "apt-get install failed: $(tail -n 20 "$work/apt-install.log")"
echo "deb-test: installed $(dpkg-query -W -f='${Package} ${Version}' tarvex)"
dpkg-query -L tarvex | LC_ALL=C sort >"$work/shipped"

[ "$(command -v tarvex)" = /usr/bin/tarvex ] || fail "tarvex is not on PATH as /usr/bin/tarvex"
version=$(env -u DISPLAY tarvex --version)
[[ "$version" == "tarvex (Tarvex Plus) "* ]] || fail "tarvex --version said '$version'"
man -w tarvex >/dev/null || fail "no man page for tarvex"
desktop-file-validate /usr/share/applications/org.tarvex.Tarvex.desktop || fail "desktop entry refused"
appstreamcli validate --no-net /usr/share/metainfo/org.tarvex.Tarvex.metainfo.xml >/dev/null ||
    fail "metainfo refused"

start_xvfb || fail "no Xvfb"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
openbox >/dev/null 2>&1 &
wm_pid=$!
wait_for_window_manager 30 || fail "openbox did not start"
/usr/bin/tarvex >"$work/tarvex.out" 2>&1 &
tarvex_pid=$!
wait_for_window '^Tarvex Plus For Windows 1\.05$' 60 >/dev/null || fail "the form did not appear: $(cat "$work/tarvex.out")"
echo "deb-test: the installed tarvex shows its form"
kill "$tarvex_pid"
wait "$tarvex_pid" 2>/dev/null || true
tarvex_pid=
[ -d "$HOME/.local/share/tarvex" ] || fail "tarvex made no data directory in the user's home"

"${sudo_cmd[@]}" apt-get purge "${apt_options[@]}" tarvex >"$work/apt-purge.log" 2>&1 ||
    fail "apt-get purge failed: $(tail -n 20 "$work/apt-purge.log")"
if dpkg-query -W -f='${Status}' tarvex 2>/dev/null | grep -q 'installed\|config-files'; then
    fail "dpkg still knows tarvex after the purge"
fi
snapshot >"$work/after"
# Left over: a shipped path that was not there before, or a new path with the package's name.
LC_ALL=C comm -23 "$work/shipped" "$work/before" | while read -r path; do
    if [ -e "$path" ]; then echo "$path"; fi
done >"$work/left"
LC_ALL=C comm -13 "$work/before" "$work/after" | grep -i tarvex >>"$work/left" || true
if [ -s "$work/left" ]; then
    cat "$work/left" >&2
    fail "the purge left these behind"
fi
echo "deb-test: purged; nothing left behind"
