#!/usr/bin/env bash
# Start-up of `lpttest --virtual` against a bare Qt window, both until their
# window is shown, on one private Xvfb display in one run.
#   bench/startup.sh [BUILD_DIR]
# Installs what it needs first (scripts/deps.sh shot).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh shot
# Qt warns without one; a private one keeps the output clean.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
build=${1:-build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja
cmake --build "$build" --target lpttest bare_window startup_bench
xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -dpi 96" \
    "$build/ui/startup_bench" "$build/ui/lpttest" --virtual -- "$build/ui/bare_window"
