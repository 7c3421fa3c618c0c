#!/usr/bin/env bash
# Start-up of `lpttest --virtual` against its designer form shown with nothing
# behind it, both until their window is shown, on one private Xvfb display in
# one run.
#   bench/startup.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/xvfb-setup.sh
build=${1:-build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja
cmake --build "$build" --target lpttest bare_window startup_bench
xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -dpi 96" \
    "$build/ui/startup_bench" "$build/ui/lpttest" --virtual -- "$build/ui/bare_window"
