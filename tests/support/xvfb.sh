# Sourced by shell tests and scripts that need a throwaway X display.
# start_xvfb [Xvfb arguments...]: starts Xvfb on a free display number it picks itself
# (-displayfd), exports DISPLAY and sets XVFB_PID; stop_xvfb ends it. Never a fixed number
# another run may hold. The arguments default to a 1280x1024 screen.

start_xvfb() {
    local number_file
    number_file=$(mktemp)
    [ $# -gt 0 ] || set -- -screen 0 1280x1024x24
    Xvfb -displayfd 3 "$@" -nolisten tcp -noreset 3>"$number_file" >/dev/null 2>&1 &
    XVFB_PID=$!
    local waited=0
    while [ ! -s "$number_file" ]; do
        if ! kill -0 "$XVFB_PID" 2>/dev/null || [ $waited -ge 200 ]; then
            rm -f "$number_file"
            echo "xvfb: Xvfb did not start" >&2
            return 1
        fi
        sleep 0.05
        waited=$((waited + 1))
    done
    DISPLAY=":$(head -n1 "$number_file")"
    export DISPLAY
    rm -f "$number_file"
}

stop_xvfb() {
    if [ -n "${XVFB_PID:-}" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=
    fi
}

# wait_for_window NAME-REGEX [SECONDS]: prints the id of the first window whose name matches.
wait_for_window() {
    local deadline=$((SECONDS + ${2:-30})) found
    while [ $SECONDS -lt $deadline ]; do
        found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
        if [ -n "$found" ]; then
            echo "$found"
            return 0
        fi
        sleep 0.1
    done
    echo "xvfb: no window named '$1' within ${2:-30} s" >&2
    return 1
}

# wait_for_window_manager [SECONDS]: until an EWMH window manager has announced itself.
wait_for_window_manager() {
    local deadline=$((SECONDS + ${1:-30}))
    while [ $SECONDS -lt $deadline ]; do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    echo "xvfb: no window manager within ${1:-30} s" >&2
    return 1
}
