#!/usr/bin/env bash
# Opens a recording of lptport record in GTKWave under a private Xvfb display,
# every signal pin shown and the view on its changes, and saves a picture.
#   scripts/recording-shot.sh [RECORDING.vcd] [OUTPUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/xvfb-setup.sh
vcd=${1:-docs/handshake.vcd}
out=${2:-docs/recording.png}
[ -f "$vcd" ] || { echo "recording-shot.sh: no $vcd" >&2; exit 1; }
mkdir -p "$(dirname "$out")"

# The changes lie between the first timestamp after 0 and the last one
# before the end; a quarter of that span on either side frames them.
read -r from to < <(awk '
    /^\$dumpvars/ { body = 1 }
    body && /^#/ { t = substr($0, 2) + 0; if (t > 0) times[n++] = t }
    END {
        first = times[0]; last = n > 1 ? times[n - 2] : first
        margin = (last - first) / 4; if (margin < 1000) margin = 1000
        printf "%d %d\n", (first > margin ? first - margin : 0), last + margin
    }' "$vcd")

script=$(mktemp --suffix=.tcl)
trap 'rm -f "$script"' EXIT
cat >"$script" <<TCL
set names {}
for {set i 0} {\$i < [gtkwave::getNumFacs]} {incr i} { lappend names [gtkwave::getFacName \$i] }
gtkwave::addSignalsFromList \$names
gtkwave::setZoomRangeTimes $from $to
TCL

xvfb-run --auto-servernum --server-args="-screen 0 960x520x24 -dpi 96" \
    bash -c '
        set -euo pipefail
        gtkwave --rcvar "hide_sst on" --rcvar "initial_window_x 960" \
            --rcvar "initial_window_y 520" --rcvar "initial_window_xpos 0" \
            --rcvar "initial_window_ypos 0" -S "$1" "$2" >/dev/null 2>&1 &
        pid=$!
        trap "kill $pid 2>/dev/null || true" EXIT
        for _ in $(seq 100); do
            xwininfo -name "GTKWave - $(basename "$2")" >/dev/null 2>&1 && break
            sleep 0.1
        done
        sleep 3 # let it read the file, run the script and paint
        import -window root "$3"
    ' recording-shot "$script" "$vcd" "$out"
echo "Saved $out"
