#!/usr/bin/env bash
# lptport doctor's speed: its checks 100 times on a fixture tree laid out as a
# desktop's /sys and /proc (doctor_bench), then the whole program 100 times on
# this machine, in one go. The goal is under 50 ms for a full run.
#   bench/doctor.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja
cmake --build "$build" --target doctor_bench lptport
"$build/bench/doctor_bench" 100
start=$(date +%s%N)
for _ in $(seq 100); do
    "$build/cli/lptport" doctor >/dev/null || true
done
end=$(date +%s%N)
echo "lptport doctor on this machine, 100 runs: $(((end - start) / 100000)) us each on average"
