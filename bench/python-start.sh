#!/usr/bin/env bash
# From the start of a Python process to its first write on the port (import
# lpttest, open, write), against the interpreter's start alone: runs in
# alternating pairs, medians of each and of the differences. The goal is
# under 50 ms beyond the interpreter's own start. On the virtual port.
#   bench/python-start.sh [BUILD_DIR] [PAIRS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
pairs=${2:-31}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja
cmake --build "$build" --target liblpttest >/dev/null
export LPTTEST_LIBRARY=$PWD/$build/capi/liblpttest.so.1 PYTHONPATH=$PWD/python
python=/usr/bin/python3
ms() { # wall milliseconds of one run of the interpreter with the arguments
    local start end
    start=$(date +%s%N)
    "$python" "$@" >/dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime
# Compiled once, as an installed package is.
"$python" -c 'import lpttest, lpttest.parallel'
bare=() first=() extra=()
for _ in $(seq "$pairs"); do
    a=$(ms -c pass)
    b=$(ms -c 'import lpttest; lpttest.Port.virtual().data = 1')
    bare+=("$a") first+=("$b") extra+=($((b - a)))
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", v[int((NR + 1) / 2)] / 1000 }'; }
echo "interpreter alone: $(median "${bare[@]}") ms; to the first write through lpttest: $(median "${first[@]}") ms; beyond the interpreter: $(median "${extra[@]}") ms (median of $pairs pairs; goal under 50 ms)"
