#!/usr/bin/env bash
# Fuzzes each family of outside text (one target per directory of fuzz/seeds)
# on the sanitizer build for its share of a bounded time (seconds in all,
# default 60); any finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
families=()
for seeds in fuzz/seeds/*/; do
    families+=("$(basename "$seeds")")
done
for family in "${families[@]}"; do
    [ -x "build-asan/fuzz/fuzz_$family" ] || scripts/sanitize.sh
done
share=$(( (seconds + ${#families[@]} - 1) / ${#families[@]} ))
for family in "${families[@]}"; do
    corpus="build-asan/fuzz-corpus/$family"
    mkdir -p "$corpus"
    echo "== fuzz_$family for ${share} s"
    "build-asan/fuzz/fuzz_$family" -max_total_time="$share" -max_len=256 -print_final_stats=1 \
        -artifact_prefix="build-asan/fuzz_$family-" "$corpus" "fuzz/seeds/$family"
done
