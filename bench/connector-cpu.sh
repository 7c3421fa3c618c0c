#!/usr/bin/env bash
# CPU use of `lpttest --virtual` under Xvfb (with openbox), from the kernel's
# count of the process's user and system time (/proc/PID/stat), over
# SECONDS each: first the main window alone, then with the connector window
# open and live (its trace scrolling). The window is opened as a user would:
# Shift+Tab from "Data naar Poort" to "Pinnen", then Space.
# The virtual port claims nothing, so the claim that each reading makes on a
# real port is added from bench_commands' WindowReadingOnARealPort/1 (the
# device kept open, as while live): everything a reading does on a real port
# but the kernel's ppdev ioctls, which on hardware cost a few port accesses.
#   bench/connector-cpu.sh [SECONDS] [BUILD_DIR]
# Exits 1 when the connector window with its claims takes 2 % of one core or
# more.
# The same window on a real ppdev port, with its claim for each reading, is
# measured in the QEMU guest of the end-to-end test (ctest -L e2e): it runs
# the windows on Qt's offscreen platform, once on the emulated port and once
# on the virtual one, and prints their CPU per reading and share of the
# emulated core (connector-cpu.txt in its work directory), without a limit:
# emulation is slow and its figures move from run to run.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/xvfb-setup.sh
seconds=${1:-10}
build=${2:-build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja
cmake --build "$build" --target lpttest bench_commands >/dev/null

# Nanoseconds a reading, the mean of three runs.
claim_ns=$("$build/bench/bench_commands" --benchmark_filter='^WindowReadingOnARealPort/1$' \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 ~ /_mean"?$/ {print $4}')
[ -n "$claim_ns" ] || { echo "connector-cpu.sh: the claim benchmark gave no figure" >&2; exit 1; }

xvfb-run --auto-servernum --server-args="-screen 0 1400x1000x24 -dpi 96" \
    bash -c '
        set -euo pipefail
        seconds=$2
        openbox >/dev/null 2>&1 &
        sleep 1
        "$1" --virtual &
        pid=$!
        trap "kill $pid 2>/dev/null || true" EXIT
        server=$(pgrep -o -f "^Xvfb $DISPLAY( |$)" || true)
        hz=$(getconf CLK_TCK)
        # utime + stime, in clock ticks
        ticks() { awk "{print \$14 + \$15}" "/proc/$1/stat"; }
        wait_for() {
            for _ in $(seq 100); do
                xdotool search --name "$1" >/dev/null 2>&1 && return 0
                sleep 0.1
            done
            echo "connector-cpu.sh: window \"$1\" did not appear" >&2
            exit 1
        }
        # Percent of one core over $seconds, for lpttest and the X server.
        measure() {
            local a b sa sb
            a=$(ticks $pid); sa=${server:+$(ticks $server)}
            sleep "$seconds"
            b=$(ticks $pid); sb=${server:+$(ticks $server)}
            awk -v d=$((b - a)) -v hz="$hz" -v s="$seconds" \
                "BEGIN {printf \"%.2f\", 100 * d / hz / s}"
            if [ -n "$server" ]; then
                awk -v d=$((sb - sa)) -v hz="$hz" -v s="$seconds" \
                    "BEGIN {printf \" %.2f\", 100 * d / hz / s}"
            else
                printf " -"
            fi
            echo
        }
        wait_for "Met IO.DLL Driver"
        sleep 2
        read -r mainOnly mainServer < <(measure)

        xdotool search --name "Met IO.DLL Driver" windowactivate --sync >/dev/null
        xdotool key --delay 100 shift+Tab space
        wait_for "Pinnen van de poort"
        sleep 2 # past the first paint
        read -r pins pinsServer < <(measure)

        printf "%-36s %8s %10s\n" "CPU, % of one core, over ${seconds} s" "lpttest" "X server"
        printf "%-36s %8s %10s\n" "main window alone" "$mainOnly" "$mainServer"
        printf "%-36s %8s %10s\n" "connector window open, live" "$pins" "$pinsServer"
        # 20 readings a second on a real port, each with its claim.
        claim=$(awk -v ns="$3" "BEGIN {printf \"%.2f\", ns * 20 / 1e9 * 100}")
        total=$(awk -v p="$pins" -v c="$claim" "BEGIN {printf \"%.2f\", p + c}")
        printf "%-36s %8s %10s\n" "+ a claim per reading (real port)" "$claim" "-"
        printf "%-36s %8s %10s\n" "connector window on a real port" "$total" "-"
        if awk -v p="$total" "BEGIN {exit !(p < 2)}"; then
            echo "under the target of 2 %"
        else
            echo "over the target of 2 %"
            exit 1
        fi
    ' connector-cpu "$build/ui/lpttest" "$seconds" "$claim_ns"
