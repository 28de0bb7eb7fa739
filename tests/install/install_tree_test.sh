#!/usr/bin/env bash
# install_tree_test.sh BUILD_DIR LIBDIR PRIVATE_LIBDIR harden=ON|OFF fortify=ON|OFF
set -euo pipefail
build_dir=$(realpath "$1")
libdir=$2
private_libdir=$3
harden=${4#harden=}
fortify=${5#fortify=}
# Outside the build tree, so that no path into it can pass for one into the install.
work=$(mktemp -d)
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../support/xvfb.sh"

fail() {
    echo "install test: $*" >&2
    exit 1
}
cleanup() {
    [ -n "${tarvex_pid:-}" ] && kill "$tarvex_pid" 2>/dev/null
    [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
# The systemd user unit names the programs where the tree was installed (systemd wants a full
# path), is part of the graphical session, and passes systemd's own check.
unit="$work/prefix/lib/systemd/user/tarvex.service"
[ -e "$unit" ] || fail "missing lib/systemd/user/tarvex.service"
grep -qx "ExecStart=$work/prefix/bin/tarvex" "$unit" || fail "the unit starts $(grep ExecStart "$unit")"
grep -qx "WantedBy=graphical-session.target" "$unit" || fail "the unit is not wanted by the graphical session"
if command -v systemd-analyze >/dev/null; then
    mkdir -m 700 "$work/runtime"
    verified=$(XDG_RUNTIME_DIR="$work/runtime" MANPATH="$work/prefix/share/man" \
        systemd-analyze verify --user "$unit" 2>&1) || fail "systemd-analyze: $verified"
fi
# A relocatable tree keeps working wherever it is moved.
mv "$work/prefix" "$work/moved"
tree="$work/moved"

app_id=org.tarvex.Tarvex
expected=(
    bin/tarvex
    bin/tarvex-macro
    "$libdir/libtarvhook.so"
    "$libdir/libtarvhook.so.1"
    "$libdir/pkgconfig/tarvhook.pc"
    "$private_libdir/libtarvplatform.so"
    include/tarvhook.h
    share/tarvex/help/index.html
    share/applications/$app_id.desktop
    share/metainfo/$app_id.metainfo.xml
    share/icons/hicolor/scalable/apps/$app_id.svg
    share/man/man1/tarvex.1.gz
    share/man/man1/tarvex-macro.1.gz
    share/doc/tarvex/LICENSE
)
icon_sizes=(16 22 24 32 48 64 128 256)
for size in "${icon_sizes[@]}"; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
for file in "${expected[@]}"; do
    [ -e "$tree/$file" ] || fail "missing $file"
done

# Each PNG is as large as the folder it lies in says (IHDR width and height, big-endian).
for size in "${icon_sizes[@]}"; do
    read -r -a header < <(od -An -tu1 -j16 -N8 "$tree/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
    width=$(((header[0] << 24) | (header[1] << 16) | (header[2] << 8) | header[3]))
    height=$(((header[4] << 24) | (header[5] << 16) | (header[6] << 8) | header[7]))
    [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "icon ${size}x${size} is ${width}x${height}"
done

# No generic names on the PATH: the installer and the Program Manager stand-in only work from
# the distribution disks. The public library folder holds the recorder library alone (and, where
# it is lib/ itself, the systemd user unit's folder).
for name in setup progman; do
    [ ! -e "$tree/bin/$name" ] || fail "bin/$name is installed"
done
for file in "$tree/$libdir"/*; do
    case "$(basename "$file")" in
    libtarvhook.so | libtarvhook.so.1 | libtarvhook.so.1.* | pkgconfig) ;;
    systemd) [ "$libdir" = lib ] || fail "$libdir/systemd is installed" ;;
    *) [ "$file" -ef "$tree/$private_libdir" ] || fail "$libdir/$(basename "$file") is not the public library" ;;
    esac
done
soname=$(readelf -d "$tree/$libdir/libtarvhook.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
[ "$soname" = libtarvhook.so.1 ] || fail "libtarvhook's soname is '$soname'"

# Programs look for the libraries relative to their own folder, libraries relative to
# themselves; nothing points back into the build tree.
bin_to_private=$(realpath -m --relative-to="/bin" "/$private_libdir")
bin_to_lib=$(realpath -m --relative-to="/bin" "/$libdir")
lib_to_private=$(realpath -m --relative-to="/$libdir" "/$private_libdir")
for file in "$tree"/bin/* "$tree/$libdir"/*.so* "$tree/$private_libdir"/*.so*; do
    [ -L "$file" ] && continue
    runpath=$(readelf -d "$file" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p')
    case "$file" in
    "$tree"/bin/*) want="\$ORIGIN/$bin_to_private:\$ORIGIN/$bin_to_lib" ;;
    "$tree/$libdir"/libtarvhook.*) want="\$ORIGIN/$lib_to_private" ;;
    *) want="\$ORIGIN" ;;
    esac
    [ "$runpath" = "$want" ] || fail "$(basename "$file") has run path '$runpath', expected '$want'"
    ldd "$file" | grep -q 'not found' && fail "$(basename "$file"): $(ldd "$file" | grep 'not found')"
    while read -r library; do
        [[ "$(realpath "$library")" == "$tree/"* ]] || fail "$(basename "$file") loads $library"
    done < <(ldd "$file" | sed -n 's/^\s*libtarv[^ ]* => \([^ ]*\) .*/\1/p')
done
# Every program and library has the hardening the build gave it, as hardening-check sees it.
# Control-flow protection is not asked for: Debian 12's C library start files carry no CET note,
# so no program linked with them has one (/usr/bin/ls neither). A library whose fortifiable calls
# all have sizes the compiler cannot know (std::string's memcpy) shows no protected call.
if [ "$harden" = ON ]; then
    for file in "$tree"/bin/* "$tree/$libdir"/libtarvhook.so.1.* "$tree/$private_libdir"/*.so; do
        options=(--nocfprotection --quiet)
        [ "$fortify" = ON ] && [[ "$file" == "$tree"/bin/* ]] || options+=(--nofortify)
        report=$(hardening-check "${options[@]}" "$file") || fail "hardening-check: $report"
    done
fi

# Output is read whole before grep -q looks at it: grep leaving the pipe at its first match would
# end the writer with SIGPIPE, and pipefail would take that for a failed check.
libraries=$(ldd "$tree/bin/tarvex")
grep -q "libtarvplatform.so => $tree/bin/$bin_to_private/" <<<"$libraries" || fail "tarvex does not load the tree's own libraries"

# Every page the help links to is there.
help="$tree/share/tarvex/help"
for page in "$help"/*.html; do
    for target in $(grep -o 'href="[^"#:]*' "$page" | sed 's/^href="//'); do
        [ -e "$help/$target" ] || fail "$(basename "$page") links to $target, which is not installed"
    done
done

# Every installed file goes into one of the Debian packages (or is named as left out): the
# package build fails on a file no debian/*.install line takes. The tree is mapped to Debian's
# layout first (libdir is lib/<triplet> there, the private libraries lib/tarvex).
debian="$here/../../debian"
patterns=()
while read -r line; do
    case "$line" in '' | '#'*) ;; *) patterns+=("$line") ;; esac
done < <(cat "$debian"/*.install "$debian/not-installed")
while IFS= read -r -d '' file; do
    path=${file#"$tree"/}
    case "$path" in
    "$private_libdir"/*) path="lib/tarvex/${path#"$private_libdir"/}" ;;
    lib/systemd/*) ;;
    "$libdir"/*) path="lib/triplet/${path#"$libdir"/}" ;;
    esac
    covered=
    for pattern in "${patterns[@]}"; do
        # shellcheck disable=SC2053 # the pattern is a glob, as dh_install reads it
        if [[ "usr/$path" == $pattern || "usr/$path" == $pattern/* ]]; then covered=1 && break; fi
    done
    [ -n "$covered" ] || fail "no debian/*.install line takes $path (usr/$path in the package)"
done < <(find "$tree" \( -type f -o -type l \) -print0)

desktop-file-validate "$tree/share/applications/$app_id.desktop" || fail "desktop entry refused"
appstreamcli validate --no-net "$tree/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
    fail "metainfo refused: $(appstreamcli validate --no-net "$tree/share/metainfo/$app_id.metainfo.xml")"
for page in "$tree"/share/man/man*/*.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

# Every program answers --help and --version without a display in one form, and its usage and
# man page both give its exit status.
for program in "$tree"/bin/*; do
    name=$(basename "$program")
    version=$(env -u DISPLAY timeout 10 "$program" --version) || fail "$name --version failed"
    [ "$version" = "$name (Tarvex Plus) 1.05" ] || fail "$name --version said '$version'"
    usage=$(env -u DISPLAY timeout 10 "$program" --help) || fail "$name --help failed"
    grep -q "^Usage: $name" <<<"$usage" || fail "$name --help shows no usage"
    grep -q "Exit status" <<<"$usage" || fail "$name --help does not give its exit status"
    [ -e "$tree/share/man/man1/$name.1.gz" ] || fail "$name has no man page"
    page=$(gzip -dc "$tree/share/man/man1/$name.1.gz")
    grep -q '^\.SH EXIT STATUS' <<<"$page" || fail "$name(1) has no EXIT STATUS"
done

# The moved scheduler starts under a window manager, shows its form and finds its help.
start_xvfb || fail "no Xvfb"
# A home of its own: what the scheduler, openbox or Qt keep for the user stays in the scratch tree.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_STATE_HOME="$work/home/.local/state"
export TARVEX_DATA_DIR="$work/data" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
openbox >/dev/null 2>&1 &
wm_pid=$!
wait_for_window_manager 30 || fail "openbox did not start"
# start_tarvex [env arguments...]: the moved scheduler; sets form to its form's window.
start_tarvex() {
    env "$@" "$tree/bin/tarvex" >"$work/tarvex.out" 2>&1 &
    tarvex_pid=$!
    form=$(wait_for_window '^Tarvex Plus For Windows 1\.05$' 60) || fail "the form did not appear: $(cat "$work/tarvex.out")"
}
stop_tarvex() {
    kill "$tarvex_pid"
    wait "$tarvex_pid" 2>/dev/null || true
    tarvex_pid=
}
press_help() {
    xdotool windowactivate --sync "$1" key --clearmodifiers alt+h
}

# Help hands the installed contents page to the user's browser ...
mkdir -p "$work/bin"
cat >"$work/bin/browser" <<'SCRIPT'
#!/bin/sh
printf '%s\n' "$@" >"$BROWSER_LOG.part" && mv "$BROWSER_LOG.part" "$BROWSER_LOG"
SCRIPT
chmod +x "$work/bin/browser"
start_tarvex BROWSER="$work/bin/browser" BROWSER_LOG="$work/browser.log"
press_help "$form"
deadline=$((SECONDS + 30))
until [ -s "$work/browser.log" ] || [ $SECONDS -ge $deadline ]; do sleep 0.1; done
[ "$(cat "$work/browser.log" 2>/dev/null)" = "file://$tree/share/tarvex/help/index.html" ] ||
    fail "the browser was given '$(cat "$work/browser.log" 2>/dev/null)'"
stop_tarvex

# ... and shows it in a window of its own when there is no browser at all.
mkdir -p "$work/empty"
start_tarvex -u BROWSER PATH="$work/empty"
press_help "$form"
wait_for_window '^Tarvex Plus Help: Contents$' 30 >/dev/null || fail "no help window: $(cat "$work/tarvex.out")"
form_size() { xwininfo -id "$form" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }'; }
read -r width height < <(form_size)
stop_tarvex
kill "$wm_pid" 2>/dev/null
wm_pid=
stop_xvfb

# At twice the resolution the form is twice as large: dialog units follow the font.
start_xvfb -screen 0 2400x2000x24 -dpi 192 || fail "no Xvfb at 192 dpi"
echo 'Xft.dpi: 192' | xrdb -merge
start_tarvex
read -r width2 height2 < <(form_size)
stop_tarvex
for pair in "$width $width2" "$height $height2"; do
    read -r small large <<<"$pair"
    [ $((large - 2 * small)) -le 8 ] && [ $((2 * small - large)) -le 8 ] ||
        fail "the form is ${width2}x${height2} at 192 dpi, ${width}x${height} at 96 dpi"
done
echo "install test: passed"
