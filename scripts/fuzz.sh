#!/usr/bin/env bash
# Fuzzes the conversions and the commands for a bounded time (seconds, default
# 60) on the sanitizer build; any finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
[ -x build-asan/fuzz/fuzz_commands ] || scripts/sanitize.sh
corpus=build-asan/fuzz-corpus
mkdir -p "$corpus"
build-asan/fuzz/fuzz_commands -max_total_time="$seconds" -max_len=256 -print_final_stats=1 \
    -artifact_prefix=build-asan/ "$corpus" fuzz/seeds
