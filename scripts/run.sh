#!/usr/bin/env bash
# Installs what is missing, builds the window and starts it: on the machine's
# parallel ports where it has any, else on the built-in virtual port.
#   scripts/run.sh [OPTIONS...]   options go to lpttest (see --help)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
# Its own build tree: the tests' needs (GoogleTest) are not installed here.
cmake -S . -B build-run -G Ninja -DLPT_BUILD_TESTS=OFF -DLPT_BUILD_BENCH=OFF >/dev/null
cmake --build build-run --target lpttest lptport
args=("$@")
if ! compgen -G "/dev/parport[0-9]*" >/dev/null; then
    echo "No parallel port found: starting on the virtual port."
    args=(--virtual "${args[@]}")
fi
exec build-run/ui/lpttest "${args[@]}"
