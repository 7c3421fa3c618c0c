#!/usr/bin/env bash
# Starts the window on the virtual port under a private Xvfb display with a
# small window manager (openbox), so the pictures show the frame and title
# bar, and saves a picture of the main window and one of the connector window
# ("Pinnen"), the latter after writing 01011010 with "Data naar Poort"; in
# Dutch (window.png, connector.png), then in English (window-en.png,
# connector-en.png).
#   scripts/screenshot.sh [DOCS_DIR] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/xvfb-setup.sh
docs=${1:-docs}
build=${2:-build}
program=$build/ui/lpttest
[ -x "$program" ] || { echo "screenshot.sh: $program not built" >&2; exit 1; }
mkdir -p "$docs"

# Room for the main window at its place (189,143 + 650x429) and the
# connector window beside or below it.
screen=1400x1000
xvfb-run --auto-servernum --server-args="-screen 0 ${screen}x24 -dpi 96" \
    bash -c '
        set -euo pipefail
        openbox >/dev/null 2>&1 &
        sleep 1
        wait_for() {
            for _ in $(seq 100); do
                xwininfo -name "$1" >/dev/null 2>&1 && return 0
                sleep 0.1
            done
            echo "screenshot.sh: window \"$1\" did not appear" >&2
            exit 1
        }
        # The window with the frame the window manager drew around it.
        shoot() {
            local info id l r t b x y w h
            info=$(xwininfo -name "$1")
            field() { sed -n "s/^ *$1: *//p" <<<"$info"; }
            id=$(awk "/Window id/ {print \$4}" <<<"$info")
            read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed "s/.*= //; s/,//g")
            x=$(( $(field "Absolute upper-left X") - l ))
            y=$(( $(field "Absolute upper-left Y") - t ))
            w=$(( $(field Width) + l + r ))
            h=$(( $(field Height) + t + b ))
            echo "$2: window with frame ${w}x${h}+${x}+${y}"
            import -window root -crop "${w}x${h}+${x}+${y}" +repage "$2"
        }
        # LANGUAGE, the title of the main window, of the connector window, the
        # title suffix of the virtual port, the suffix of the pictures; "_" for a
        # space.
        while read -r language main pins suffix name; do
            suffix="${suffix//_/ }"
            main="${main//_/ }$suffix"
            pins="${pins//_/ } \$0378$suffix"
            LANGUAGE=$language "$1" --virtual &
            pid=$!
            wait_for "$main"
            sleep 1 # let it paint and the frame settle
            shoot "$main" "$2/window$name.png"

            # Keys as a user would press them: from "Data naar Poort" back to
            # the data field, type, forward to the button, press it; back to
            # "Pinnen".
            xdotool search --name "IO.DLL Driver" windowactivate --sync >/dev/null
            xdotool key --delay 100 shift+Tab shift+Tab
            xdotool type --delay 50 01011010
            xdotool key --delay 100 Tab Tab space shift+Tab space
            wait_for "$pins"
            sleep 3 # a few seconds of trace
            shoot "$pins" "$2/connector$name.png"
            kill $pid
            wait $pid 2>/dev/null || true
        done <<END
nl LPT_Poort_Test_Programma_(Met_IO.DLL_Driver) Pinnen_van_de_poort _-_virtuele_poort,_geen_hardware
en LPT_Port_Test_Program_(With_IO.DLL_Driver) Port_pins _-_virtual_port,_no_hardware -en
END
    ' screenshot "$program" "$docs"
echo "Saved $docs/window.png, connector.png, window-en.png and connector-en.png"
