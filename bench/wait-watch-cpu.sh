#!/usr/bin/env bash
# What wait and watch cost on the virtual port: the CPU of a wait that is
# never met for its whole TIMEOUT and of an idle watch for SECONDS, at the
# default period (a reading a millisecond, sleeping in between: well under
# 2 % of a core is the goal) and with --every 0 (as fast as the port
# answers: one core busy), and record's samples per second at full speed and
# at --rate 1k. CPU is the process's own (user + system), which other load
# disturbs far less than wall time. Beside them, a bare loop that only wakes
# at the same period: what waking so often costs this machine at all.
#   bench/wait-watch-cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-10}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja
cmake --build "$build" --target lptport sleep_floor
lptport=$build/cli/lptport

# "CPU WALL" in seconds for one run of lptport with the arguments given.
cpu_of() {
    local TIMEFORMAT='%U %S %R' times
    times=$( { time "$lptport" "$@" >/dev/null 2>/dev/null; } 2>&1) || true
    awk '{ printf "%.2f %.2f\n", $1 + $2, $3 }' <<<"$times"
}
share() { awk -v c="$1" -v w="$2" 'BEGIN { printf "%.1f", (w > 0 ? 100 * c / w : 0) }'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
# The virtual port's Select (pin 13) stays high with nothing attached.
for every in 1ms 0; do
    label="--every $every"
    [ "$every" = 1ms ] && label="default period (1 ms)"
    read -r cpu wall <<<"$(cpu_of --virtual wait --every "$every" '$379' 13 low "$seconds")"
    echo "wait never met, TIMEOUT $seconds s, $label: $cpu s CPU in $wall s ($(share "$cpu" "$wall") % of one core)"
    read -r cpu wall <<<"$(cpu_of --virtual watch --every "$every" '$378' "$seconds")"
    echo "watch, $seconds s, $label: $cpu s CPU in $wall s ($(share "$cpu" "$wall") % of one core)"
done
read -r cpu wall <<<"$("$build/bench/sleep_floor" 1000 "$seconds")"
echo "a bare loop waking every 1 ms, $seconds s: $cpu s CPU in $wall s ($(share "$cpu" "$wall") % of one core)"
"$lptport" --virtual wait '$379' 13 low 2 2>&1 | sed 's/^/the wait'"'"'s message: /'
"$lptport" --virtual record '$378' "$seconds" /dev/null 2>&1 >/dev/null | head -n 1 |
    sed 's/^/record at full speed: /'
"$lptport" --virtual --rate 1k record '$378' "$seconds" /dev/null 2>&1 >/dev/null | head -n 1 |
    sed 's/^/record --rate 1k: /'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
