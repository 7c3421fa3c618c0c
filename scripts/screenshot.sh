#!/usr/bin/env bash
# Starts the window on the virtual port under a private Xvfb display with a
# small window manager (openbox), so the picture shows the frame and title
# bar, and saves a picture of the whole window.
#   scripts/screenshot.sh [OUTPUT.png] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/xvfb-setup.sh
out=${1:-docs/window.png}
build=${2:-build}
program=$build/ui/lpttest
[ -x "$program" ] || { echo "screenshot.sh: $program not built" >&2; exit 1; }
mkdir -p "$(dirname "$out")"

# A screen just larger than the window at its place (189,143 + 650x429).
screen=880x600
xvfb-run --auto-servernum --server-args="-screen 0 ${screen}x24 -dpi 96" \
    bash -c '
        set -euo pipefail
        openbox >/dev/null 2>&1 &
        sleep 1
        "$1" --virtual &
        pid=$!
        trap "kill $pid 2>/dev/null || true" EXIT
        title="LPT Poort Test Programma (Met IO.DLL Driver) - virtual port, no hardware"
        for _ in $(seq 100); do
            info=$(xwininfo -name "$title" 2>/dev/null) && break
            sleep 0.1
        done
        [ -n "${info:-}" ] || { echo "screenshot.sh: the window did not appear" >&2; exit 1; }
        sleep 1 # let it paint and the frame settle
        field() { sed -n "s/^ *$1: *//p" <<<"$info"; }
        info=$(xwininfo -name "$title")
        # left, right, top, bottom of the frame the window manager drew
        read -r l r t b < <(xprop -id "$(xwininfo -name "$title" | awk "/Window id/ {print \$4}")" \
            _NET_FRAME_EXTENTS | sed "s/.*= //; s/,//g")
        x=$(( $(field "Absolute upper-left X") - l ))
        y=$(( $(field "Absolute upper-left Y") - t ))
        w=$(( $(field Width) + l + r ))
        h=$(( $(field Height) + t + b ))
        echo "Window with frame: ${w}x${h}+${x}+${y}"
        import -window root -crop "${w}x${h}+${x}+${y}" +repage "$2"
    ' screenshot "$program" "$out"
echo "Saved $out"
