#!/usr/bin/env bash
# CPU use of `lptport --virtual=loopback monitor $378`, open and live on a
# pseudo-terminal of 80 x 24 (tests/e2e's pty_screen keeps its screen), from
# the kernel's count of the process's user and system time (/proc/PID/stat)
# over SECONDS, as bench/connector-cpu.sh measures the connector window.
# The virtual port claims nothing, so the claim that each reading makes on a
# real port is added from bench_commands' WindowReadingOnARealPort/1 (the
# device kept open, as while live).
#   bench/monitor-cpu.sh [SECONDS] [BUILD_DIR]
# Exits 1 when monitor with its claims takes 0.5 % of one core or more.
# The guest of the end-to-end test (ctest -L e2e) measures it on the
# emulated ppdev port too (monitor-cpu in its output).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
build=${2:-build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja
cmake --build "$build" --target lptport pty_screen bench_commands >/dev/null

claim_ns=$("$build/bench/bench_commands" --benchmark_filter='^WindowReadingOnARealPort/1$' \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 ~ /_mean"?$/ {print $4}')
[ -n "$claim_ns" ] || { echo "monitor-cpu.sh: the claim benchmark gave no figure" >&2; exit 1; }

work=$(mktemp -d)
keys=$work/keys
mkfifo "$keys"
"$build/tests/e2e/pty_screen" --pid "$work/pid" "$work/screen" \
    "$build/cli/lptport" --virtual=loopback monitor '$378' <"$keys" &
helper=$!
exec 7>"$keys"
trap 'printf q >&7 2>/dev/null || true; exec 7>&-; wait $helper 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do
    grep -q 'Live:' "$work/screen" 2>/dev/null && break
    sleep 0.1
done
grep -q 'Live:' "$work/screen" || { echo "monitor-cpu.sh: monitor did not start" >&2; exit 1; }
pid=$(cat "$work/pid")
sleep 2 # past the start
hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
a=$(ticks "$pid")
sleep "$seconds"
b=$(ticks "$pid")
monitor=$(awk -v d=$((b - a)) -v hz="$hz" -v s="$seconds" 'BEGIN {printf "%.3f", 100 * d / hz / s}')
claim=$(awk -v ns="$claim_ns" 'BEGIN {printf "%.3f", ns * 20 / 1e9 * 100}')
total=$(awk -v p="$monitor" -v c="$claim" 'BEGIN {printf "%.3f", p + c}')
printf "%-40s %8s\n" "CPU, % of one core, over ${seconds} s" "lptport"
printf "%-40s %8s\n" "monitor open, live (virtual port)" "$monitor"
printf "%-40s %8s\n" "+ a claim per reading (real port)" "$claim"
printf "%-40s %8s\n" "monitor on a real port" "$total"
printf "%-40s %8s\n" "load average at the end" "$(cut -d' ' -f1-3 /proc/loadavg)"
if awk -v p="$total" 'BEGIN {exit !(p < 0.5)}'; then
    echo "under the target of 0.5 %"
else
    echo "over the target of 0.5 %"
    exit 1
fi
