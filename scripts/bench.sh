#!/usr/bin/env bash
# Nanoseconds per conversion, per port operation and per command on the
# virtual port, from an optimised build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLPT_BUILD_UI=OFF \
    -DLPT_BUILD_TESTS=OFF -DLPT_BUILD_BENCH=ON
cmake --build build-bench --target bench_commands bench_edges bench_prompt bench_capi bench_triggers
build-bench/bench/bench_commands --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$@"
# pulse's edge lateness, and again at real-time priority where allowed.
build-bench/bench/bench_edges
build-bench/bench/bench_edges --realtime || echo "real-time priority not allowed here"
# The C library: a write with the claim held and shared; a thousand triggers.
build-bench/bench/bench_capi --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
build-bench/bench/bench_triggers
# The CPU of a wait that is never met, and what watch costs per second.
cmake --build build-bench --target lptport
bench/wait-watch-cpu.sh build-bench 10
# The prompt: Enter to the answer of `in` through a pseudo-terminal.
build-bench/bench/bench_prompt 500
