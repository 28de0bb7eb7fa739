#!/usr/bin/env bash
# start_latency.sh TARVEX EVENTS_TOOL MINUTES INSTANCES WORKDIR [FLOOR]
# How long after its minute begins a command starts: INSTANCES copies of tarvex on $DISPLAY,
# each started at another phase of the second and each with MINUTES Once events, one for each
# coming minute, that write `date +%s.%N`; each keeps its run history, as tarvex always does.
# Beside them Debian's cron, in the foreground with a private crontab, running the same line
# every minute, and the floor of the machine (the FLOOR program, when given: it wakes at each
# minute with clock_nanosleep and starts the same /bin/sh -c line). Prints
#   latency tarvex MEDIAN_MS P99_MS SAMPLES
#   latency cron MEDIAN_MS P99_MS SAMPLES
#   latency floor MEDIAN_MS P99_MS SAMPLES
set -euo pipefail
tarvex="$1" events_tool="$2" minutes="$3" instances="$4" work="$5" floor="${6:-}"
[ "$minutes" -ge 1 ] && [ "$instances" -ge 1 ]
mkdir -p "$work"
pids=()
cron_pid=""
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -n "$cron_pid" ] && kill "$cron_pid" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT

# Far enough from the end of a minute that every copy has ticked past :30 before the first one.
now=$(date +%s)
if [ $((now % 60)) -gt 45 ]; then
    sleep $((65 - now % 60))
    now=$(date +%s)
fi
first=$(((now / 60 + 1) * 60))
moments=()
for ((m = 0; m < minutes; m++)); do moments+=($((first + 60 * m))); done

# cron: a private mount namespace gives it a crontab of its own and hides the machine's.
printf '* * * * * root date +\\%%s.\\%%N >> %s/cron.txt\n' "$work" > "$work/cron.entry"
: > "$work/empty-crontab"
unshare --mount --propagation private -- sh -c '
    mount -t tmpfs tarvex-bench /etc/cron.d && cp "$1" /etc/cron.d/tarvex-bench &&
    chmod 0644 /etc/cron.d/tarvex-bench &&
    mount -t tmpfs tarvex-bench /var/spool/cron/crontabs &&
    mount --bind "$2" /etc/crontab &&
    mount -t tmpfs tarvex-bench /run &&
    exec cron -f' sh "$work/cron.entry" "$work/empty-crontab" &
cron_pid=$!
if [ -n "$floor" ]; then
    "$floor" "date +%s.%N >> $work/floor.txt" "${moments[@]}" &
    pids+=($!)
fi

for ((i = 0; i < instances; i++)); do
    mkdir -p "$work/data-$i" "$work/run-$i"
    chmod 0700 "$work/data-$i" "$work/run-$i"
    "$events_tool" "$work/data-$i" --once "date +%s.%N >> $work/tarvex.txt" "${moments[@]}"
done
# Each copy starts at its own phase of a second: i/INSTANCES past a whole second, plus a little.
for ((i = 0; i < instances; i++)); do
    ns=$(date +%N)
    phase=$(( (1000000000 * i / instances + RANDOM % 50 * 1000000 + 1000000000 - 10#$ns) % 1000000000 ))
    sleep "0.$(printf '%09d' "$phase")"
    TARVEX_DATA_DIR="$work/data-$i" XDG_RUNTIME_DIR="$work/run-$i" "$tarvex" >"$work/tarvex-$i.log" 2>&1 &
    pids+=($!)
done

last=${moments[$((minutes - 1))]}
while [ "$(date +%s)" -lt $((last + 10)) ]; do sleep 1; done

# Latency of each line: its time past the start of its minute, for the minutes of the events.
summary() {
    awk -v first="$first" -v last="$last" '
        { minute = int($1 / 60) * 60; if (minute >= first && minute <= last) print ($1 - minute) * 1000 }' "$1" |
        sort -n | awk -v name="$2" '
        { v[NR] = $1 }
        END {
            if (NR == 0) { print "latency", name, "nan", "nan", 0; exit }
            median = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            rank = int(0.99 * NR); if (rank < 0.99 * NR) rank++
            printf "latency %s %.1f %.1f %d\n", name, median, v[rank], NR
        }'
}
touch "$work/tarvex.txt" "$work/cron.txt" "$work/floor.txt"
summary "$work/tarvex.txt" tarvex
summary "$work/cron.txt" cron
summary "$work/floor.txt" floor
