#!/usr/bin/env bash
# What wait and watch cost on the virtual port: the CPU of a wait that is
# never met for its whole TIMEOUT (it samples the port as watch does, so one
# core is expected to be busy all along), of watch for SECONDS, and record's
# samples per second (the same sampler), in one go. CPU is the process's own
# (user + system), which other load disturbs far less than wall time.
#   bench/wait-watch-cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-10}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja
cmake --build "$build" --target lptport
lptport=$build/cli/lptport

# "CPU WALL" in seconds for one run of lptport with the arguments given.
cpu_of() {
    local TIMEFORMAT='%U %S %R' times
    times=$( { time "$lptport" "$@" >/dev/null 2>/dev/null; } 2>&1) || true
    awk '{ printf "%.2f %.2f\n", $1 + $2, $3 }' <<<"$times"
}
share() { awk -v c="$1" -v w="$2" 'BEGIN { printf "%.0f", (w > 0 ? 100 * c / w : 0) }'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
# The virtual port's Select (pin 13) stays high with nothing attached.
read -r cpu wall <<<"$(cpu_of --virtual wait '$379' 13 low "$seconds")"
echo "wait never met, TIMEOUT $seconds s: $cpu s CPU in $wall s ($(share "$cpu" "$wall") % of one core)"
read -r cpu wall <<<"$(cpu_of --virtual watch '$378' "$seconds")"
echo "watch, $seconds s: $cpu s CPU in $wall s ($(share "$cpu" "$wall") % of one core)"
"$lptport" --virtual record '$378' "$seconds" /dev/null 2>&1 >/dev/null | head -n 1 |
    sed 's/^/record (the sampler of watch and wait): /'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
