#!/usr/bin/env bash
# Builds Release and runs the benchmark suite on a display of its own; prints one table of
# figure, goal, measured, peer and ratio.
#   scripts/bench.sh [build-dir]
#   TARVEX_BENCH_MINUTES  minutes of the start-latency run, one Once event each (default 5, >= 5)
#   TARVEX_BENCH_COPIES   copies of tarvex in that run, each at another phase (default 4)
#   TARVEX_BENCH_RUNS     repetitions of every other figure (default 5)
# The latency run needs real minutes: the whole suite takes about MINUTES + 4 minutes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
minutes="${TARVEX_BENCH_MINUTES:-5}"
copies="${TARVEX_BENCH_COPIES:-4}"
runs="${TARVEX_BENCH_RUNS:-5}"
if [ "$minutes" -lt 5 ]; then
    echo "bench: TARVEX_BENCH_MINUTES must be at least 5" >&2
    exit 2
fi

# The suite's own set-up: the peers and the tools it reads results with, not needed elsewhere.
bench_packages=(cron jq xdotool xvfb)
missing=()
for package in "${bench_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
"$root/scripts/install-deps.sh"

# One suite at a time: two would measure each other.
exec 9>"${TMPDIR:-/tmp}/tarvex-bench.lock"
if ! flock -n 9; then
    echo "bench: another run of the suite holds ${TMPDIR:-/tmp}/tarvex-bench.lock" >&2
    exit 1
fi

CMAKE_BUILD_TYPE=Release "$root/scripts/build.sh" "$build" -DTARVEX_BUILD_BENCH=ON -DTARVEX_BUILD_TESTS=OFF \
    > "${TMPDIR:-/tmp}/tarvex-bench-build.log" 2>&1 ||
    { tail -30 "${TMPDIR:-/tmp}/tarvex-bench-build.log"; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/tarvex-bench-XXXXXX")"
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and takes its lock; we are told which.
exec 8>"$work/displayfd"
Xvfb -displayfd 8 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 8>&-
for _ in $(seq 100); do
    [ -s "$work/displayfd" ] && break
    sleep 0.1
done
[ -s "$work/displayfd" ] || { echo "bench: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/displayfd")"

tarvex="$build/scheduler/app/tarvex"
events_tool="$build/bench/support/tarvex_bench_events"
say() { echo "bench: $*" >&2; }

# Google Benchmark programs: medians of the repetitions, as JSON.
gbench() {
    local name="$1" program="$2" filter="$3"
    shift 3
    "$program" --benchmark_filter="$filter" --benchmark_repetitions="$runs" \
        --benchmark_report_aggregates_only=true --benchmark_out="$work/$name.json" \
        --benchmark_out_format=json "$@" >"$work/$name.txt" 2>&1
}
# The median of one benchmark's field: real_time (in its time unit) or a counter.
median() {
    jq -r --arg run "$2" --arg field "$3" \
        '[.benchmarks[] | select(.run_name == $run and .aggregate_name == "median")][0][$field] // "nan"' \
        "$work/$1.json"
}
median_ms() {
    jq -r --arg run "$2" '[.benchmarks[] | select(.run_name == $run and .aggregate_name == "median")][0]
        | if . == null then "nan" else .real_time * ({"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}[.time_unit]) end' \
        "$work/$1.json"
}

say "start latency beside cron ($minutes minutes, $copies copies of tarvex)"
bash "$root/bench/scheduler/app/start_latency.sh" "$tarvex" "$events_tool" "$minutes" "$copies" "$work/latency" \
    "$build/bench/scheduler/app/tarvex_start_floor" >"$work/latency.txt"
say "tarvex start and memory"
"$build/bench/scheduler/app/tarvex_start_bench" "$tarvex" "$events_tool" "$runs" 0 1000 10000 >"$work/start.txt"
say "tarvex-ctl add"
# On a session bus of its own, which dbus-run-session starts and ends around the harness.
dbus-run-session -- "$build/bench/scheduler/app/tarvex_ctl_add_bench" "$tarvex" "$build/tools/ctl/tarvex-ctl" \
    "$events_tool" "$((runs * 4))" 0 10000 >"$work/ctl.txt" 2>"$work/ctl.log"
say "Save Event and Delete Event"
QT_QPA_PLATFORM=offscreen gbench form "$build/bench/scheduler/app/app_form_bench" '.'
say "playback and recording"
gbench input "$build/bench/input/input_playback_bench" '.' --benchmark_repetitions=1
say "playback through KWin's fake input (a headless KWin of its own)"
gbench kwin "$build/bench/input/input_kwin_playback_bench" '.' --benchmark_repetitions=1
say "playback through the desktop portal (a headless mutter and the RemoteDesktop portal of its own)"
gbench portal "$build/bench/input/input_portal_playback_bench" '.' --benchmark_repetitions=1
say "playback through sway's virtual keyboard (a headless sway of its own), beside wtype"
gbench sway "$build/bench/input/input_sway_playback_bench" '.' --benchmark_repetitions=1
say "text, due check and files"
gbench text "$build/bench/recorder/text/recorder_text_bench" '.'
gbench due "$build/bench/scheduler/engine/engine_due_check_bench" 'BM_DueCheckTick'
say "a due minute with 200 runs"
gbench dueminute "$build/bench/scheduler/engine/engine_due_minute_bench" '.'
gbench eventfile "$build/bench/scheduler/engine/engine_event_file_bench" '.'
gbench store "$build/bench/recorder/store/recorder_store_bench" 'BM_MacroFile(Save|Load)'

latency() { awk -v who="$1" -v col="$2" '$1 == "latency" && $2 == who { print $col }' "$work/latency.txt"; }
started() { awk -v what="$1" -v n="$2" '$1 == what && $2 == n { print $3 }' "$work/start.txt"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.1f×", a / b; else print "—" }'; }
fmt() { awk -v v="$1" -v d="${2:-1}" 'BEGIN { if (v == "nan" || v == "") print "—"; else printf "%.*f", d, v }'; }

rows=()
row() { rows+=("$1|$2|$3|$4|$5"); }
t_med=$(latency tarvex 3) t_p99=$(latency tarvex 4) t_n=$(latency tarvex 5)
c_med=$(latency cron 3) c_p99=$(latency cron 4)
f_med=$(latency floor 3) f_p99=$(latency floor 4)
above() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "nan" || b == "nan" || a == "" || b == "") print "—"; else printf "%+.1f ms on the floor", a - b }'; }
row "command start after its minute, history on, median ($t_n starts)" "≤ 20 ms; within 1 ms of the floor" \
    "$(fmt "$t_med") ms" "cron $(fmt "$c_med") ms; floor $(fmt "$f_med") ms" \
    "$(ratio "$c_med" "$t_med") faster than cron; $(above "$t_med" "$f_med")"
row "command start after its minute, history on, p99" "≤ 100 ms" "$(fmt "$t_p99") ms" \
    "cron $(fmt "$c_p99") ms; floor $(fmt "$f_p99") ms" "$(ratio "$c_p99" "$t_p99") faster than cron"
for n in 0 1000 10000; do
    goal="—"
    [ "$n" = 10000 ] && goal="≤ 300 ms"
    row "tarvex exec → main form mapped, $n events" "$goal" "$(fmt "$(started start_ms $n)") ms" "" ""
done
for n in 0 1000 10000; do
    goal="—"
    [ "$n" = 10000 ] && goal="≤ 60 MB"
    row "resident memory once started, $n events" "$goal" "$(fmt "$(started rss_mb $n)") MB" "" ""
done
ctl_add() { awk -v n="$1" -v col="$2" '$1 == "ctl_add_ms" && $2 == n { print $col }' "$work/ctl.txt"; }
for n in 0 10000; do
    row "tarvex-ctl add → the event in the open form's list, $n events, median ($((runs * 4)) adds)" "≤ 50 ms" \
        "$(fmt "$(ctl_add $n 3)") ms" "" "p99 $(fmt "$(ctl_add $n 4)") ms"
done
row "Save Event, 10,000 events" "≤ 50 ms" "$(fmt "$(median_ms form BM_SaveEvent/10000/min_time:1.000)") ms" "" ""
row "Delete Event, 10,000 events" "≤ 50 ms" "$(fmt "$(median_ms form BM_DeleteEvent/10000/min_time:1.000)") ms" "" ""
play=BM_PlaybackTimingErrorSpeed100/iterations:1/repeats:5
row "playback timing error at speed 100 (1,000 events), median" "≤ 0.2 ms" \
    "$(fmt "$(median input $play median_ms)" 3) ms" "" ""
row "playback timing error at speed 100 (1,000 events), p99" "≤ 1 ms" "$(fmt "$(median input $play p99_ms)" 3) ms" "" ""
kwin_play=BM_KWinFakeInputTimingErrorSpeed100/iterations:1/repeats:5
row "KWin fake input: timing error at speed 100 (1,000 events), median" "≤ 0.2 ms" \
    "$(fmt "$(median kwin $kwin_play median_ms)" 3) ms" "" ""
row "KWin fake input: timing error at speed 100 (1,000 events), p99" "≤ 1 ms" \
    "$(fmt "$(median kwin $kwin_play p99_ms)" 3) ms" "" ""
portal_play=BM_PortalTimingErrorSpeed100/iterations:1/repeats:5
row "RemoteDesktop portal (GNOME): timing error at speed 100 (1,000 events), median" "≤ 1 ms" \
    "$(fmt "$(median portal $portal_play median_ms)" 3) ms" "" ""
row "RemoteDesktop portal (GNOME): timing error at speed 100 (1,000 events), p99" "—" \
    "$(fmt "$(median portal $portal_play p99_ms)" 3) ms" "" ""
sway_play=BM_SwayVirtualKeyboardTimingErrorSpeed100/iterations:1/repeats:5
row "sway virtual keyboard: timing error at speed 100 where the keys arrive (1,000 events), median" "≤ 0.2 ms" \
    "$(fmt "$(median sway $sway_play median_ms)" 3) ms" "" ""
row "sway virtual keyboard: timing error at speed 100 where the keys arrive (1,000 events), p99" "≤ 1 ms" \
    "$(fmt "$(median sway $sway_play p99_ms)" 3) ms" "" ""
sway_thr=BM_SwaySpeed0BesideWtype/iterations:1/repeats:3
sway_ours=$(median sway $sway_thr ours_events_per_s) sway_peer=$(median sway $sway_thr wtype_events_per_s)
row "sway: speed-0 playback of 20,000 key events, as the client receives them" \
    "≥ 20k events/s, every event, no client dropped" \
    "$(fmt "$(awk -v v="$sway_ours" 'BEGIN{print v/1000}')")k events/s; $(fmt "$(median sway $sway_thr arrived)" 0) arrived; client $( [ "$(median sway $sway_thr client_alive)" = 1 ] && echo kept || echo dropped)" \
    "wtype $(fmt "$sway_peer" 0) events/s (times 0)" "$(fmt "$(median sway $sway_thr ratio)")×"
thr=BM_ThroughputSpeed0BesideXdotool/iterations:1/repeats:5
ours=$(median input $thr ours_events_per_s) peer=$(median input $thr xdotool_events_per_s)
row "speed-0 playback into a focused client" "≥ 100k events/s, ≥ 15× xdotool" "$(fmt "$(awk -v v="$ours" 'BEGIN{print v/1000}')")k events/s" \
    "xdotool $(fmt "$(awk -v v="$peer" 'BEGIN{print v/1000}')")k events/s" "$(fmt "$(median input $thr ratio)")×"
raw=$(median input $thr raw_xtest_events_per_s)
row "the same keys straight through XTEST, RECORD read as in playback (the display's ceiling)" "—" \
    "$(fmt "$(awk -v v="$raw" 'BEGIN{print v/1000}')")k events/s" "" "playback $(ratio "$ours" "$raw")"
pct() { awk -v v="$1" 'BEGIN { if (v == "nan" || v == "") print "—"; else printf "%.0f %%", v * 100 }'; }
row "time on a CPU during that run: display server (playback's own process)" "—" \
    "$(pct "$(median input $thr server_busy)") ($(pct "$(median input $thr ours_busy)"))" "" ""
for n in 6000 10000; do
    rec="BM_RecordingAtFullXtestRate/$n/iterations:1/repeats:3"
    row "recording a burst of $n key events at full XTEST rate" "none lost up to the 6,549-record limit" \
        "$(fmt "$(median input "$rec" recorded)" 0) kept, status $(fmt "$(median input "$rec" status)" 0)" \
        "injected $(fmt "$(awk -v v="$(median input "$rec" injected_events_per_s)" 'BEGIN{print v/1000}')")k events/s" ""
done
row "MACROTOTEXT, 6,549 records" "≤ 1 ms" "$(fmt "$(median_ms text BM_MACROTOTEXT)" 3) ms" "" ""
row "TEXTTOMACRO, 5,000 characters" "≤ 0.5 ms" "$(fmt "$(median_ms text BM_TEXTTOMACRO)" 3) ms" "" ""
row "due check, 100,000 events" "< 5 ms" "$(fmt "$(median_ms due BM_DueCheckTick)" 2) ms" "" ""
dm=BM_DueMinuteRuns/200/1/iterations:3/manual_time
dm_off=BM_DueMinuteRuns/200/0/iterations:3/manual_time
row "a due minute with 200 runs, history on: the last one started and recorded" "within the same second" \
    "$(fmt "$(median dueminute $dm all_started_ms)") ms" "history off $(fmt "$(median dueminute $dm_off all_started_ms)") ms" ""
row "that minute's due check on the form's thread, history on" "—" \
    "$(fmt "$(median dueminute $dm due_check_ms)" 2) ms" "history off $(fmt "$(median dueminute $dm_off due_check_ms)" 2) ms" ""
row "event file save, 10,000 events" "—" "$(fmt "$(median_ms eventfile BM_EventFileSave/10000)" 2) ms" "" ""
row "event file load, 10,000 events" "—" "$(fmt "$(median_ms eventfile BM_EventFileLoad/10000)" 2) ms" "" ""
row "macro file save, 256 macros" "—" "$(fmt "$(median_ms store BM_MacroFileSave/256)" 2) ms" "" ""
row "macro file load, 256 macros" "—" "$(fmt "$(median_ms store BM_MacroFileLoad/256)" 2) ms" "" ""

echo
echo "| figure | goal | measured | peer | ratio |"
echo "|---|---|---|---|---|"
for r in "${rows[@]}"; do
    IFS='|' read -r figure goal measured peer rat <<<"$r"
    echo "| $figure | $goal | $measured | ${peer:-—} | ${rat:-—} |"
done
echo
echo "Release build in $build; $(nproc) CPUs; load average $(cut -d' ' -f1-3 /proc/loadavg); $(date -u '+%Y-%m-%d %H:%M UTC')."
