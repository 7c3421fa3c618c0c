#!/usr/bin/env bash
# Builds with clang under AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the tests once more, the window's included. The guest test is left
# out: its guest runs the ordinary build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DLPT_SANITIZE=ON -DLPT_FUZZ=ON -DLPT_BUILD_BENCH=OFF
cmake --build build-asan
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
ctest --test-dir build-asan --output-on-failure -LE e2e
