#!/usr/bin/env bash
# How long sigrok-cli takes, and how much memory, to open a ten-second
# recording as a user would: no input options, every sample out as CSV.
# Fails when it takes 30 s or more, or 1 GB or more.
#   bench/sigrok-open.sh [LPTPORT] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
lptport=${1:-build/cli/lptport}
seconds=${2:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What sigrok-cli costs depends on the length, not on the changes: it makes
# one sample per unit of the timescale.
"$lptport" --virtual record '$378' "$seconds" "$work/r.vcd" 2>"$work/summary"
grep -m1 'samples in' "$work/summary"

/usr/bin/time -f '%e %U %S %M' -o "$work/time" sigrok-cli -i "$work/r.vcd" -O csv >"$work/rows"
read -r wall user sys kb <"$work/time"
rows=$(wc -l <"$work/rows")
echo "sigrok-cli -i FILE -O csv: $rows lines in $wall s ($user s user, $sys s system), at most $((kb / 1024)) MiB"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v wall="$wall" -v kb="$kb" 'BEGIN { exit !(wall < 30 && kb < 1024 * 1024) }' || {
    echo "FAIL: not under 30 s and 1 GB"
    exit 1
}
