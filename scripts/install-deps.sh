#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Tarvex Plus need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
    # toolchain and test frameworks
    build-essential cmake ninja-build pkg-config git
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    # X11: display access, input capture (RECORD) and injection (XTEST)
    libx11-dev libxtst-dev libxext-dev libxi-dev
    # X11 protocol library for the shell port (window lists, activation), its EWMH helpers, and
    # the bridge that lets the input port's Xlib connection use them
    libxcb1-dev libxcb-ewmh-dev libx11-xcb-dev
    # Qt 6 user interface and printing, and the CUPS client library that says whether a job
    # was taken
    qt6-base-dev libcups2-dev
    # D-Bus (sd-bus) for data exchange
    libsystemd-dev dbus
    # salted password hashes (bcrypt through libxcrypt)
    libcrypt-dev
    # the run history
    libsqlite3-dev
    # the installer: MS-DOS COMPRESS (SZDD) expansion, and checking the menu entries it makes
    libmspack-dev desktop-file-utils
    # throwaway displays, a window manager and keyboard layouts for the integration tests
    xvfb xauth openbox x11-xkb-utils xkb-data x11-utils x11-xserver-utils xdotool
    # Wayland: the client library and wayland-scanner, the system's protocol files, keymaps
    # through xkbcommon
    libwayland-dev libwayland-bin wayland-protocols libxkbcommon-dev
    # the headless compositor the Wayland tests run under, its IPC client, its Xwayland for X
    # programs, Qt's Wayland platform, and the tools the benchmarks and tests compare with
    # (wtype, wev, foot)
    sway xwayland qt6-wayland wtype wev foot util-linux
    # KDE: KWin's fake-input protocol file (read at build time); the headless KWin the KDE tests
    # run under, the tool that makes its service database read desktop entries, and
    # weston-terminal, a native program that runs on KWin's virtual output (foot does not)
    plasma-wayland-protocols kwin-wayland libkf5service-bin weston
    # GNOME: the headless compositor and shell the GNOME tests run under (the shell runs the
    # window list extension), the desktop portal with its GNOME side for the RemoteDesktop
    # session and its consent dialog, and the accessibility bus through which the GNOME test sees
    # which window tarvex itself has active
    mutter gnome-shell xdg-desktop-portal xdg-desktop-portal-gnome at-spi2-core
    # the other window managers the shell tests run under
    fluxbox icewm
    # fonts so dialogs render readable text under Xvfb
    fonts-dejavu-core fontconfig
    # printing: a private CUPS scheduler and queue for the print tests, PDF pages read back
    cups cups-client cups-filters poppler-utils
    # the install tree and the Debian packages: icon rendering, desktop-file and AppStream
    # checks, man pages, the package build (dpkg-buildpackage, dh), package and hardening checks
    qt6-svg-dev desktop-file-utils appstream man-db dpkg-dev debhelper lintian devscripts
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all packages present"
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
