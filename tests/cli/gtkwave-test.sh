#!/usr/bin/env bash
# GTKWave opens each recording with the save file lptport puts beside it:
# every signal pin shown, and the view spanning the whole recording (from 0,
# past the last change, but not so far that the changes huddle at the left).
#   gtkwave-test.sh LPTPORT
set -euo pipefail
lptport=$1
for tool in gtkwave xvfb-run; do
    command -v "$tool" >/dev/null || { echo "gtkwave-test: $tool is missing (scripts/deps.sh test)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cat >view.tcl <<'TCL'
puts "VIEW [gtkwave::getWindowStartTime] [gtkwave::getWindowEndTime] [llength [gtkwave::getDisplayedSignals]]"
gtkwave::/File/Quit
TCL

failed=0
check() { # NAME ARGS... (the recording is r.vcd)
    local name=$1
    shift
    rm -f r.vcd r.vcd.gtkw
    "$lptport" "$@" >/dev/null 2>&1 || { echo "FAIL $name: lptport $* failed"; failed=1; return; }
    local last view
    last=$(grep '^#' r.vcd | tail -1 | tr -d '#')
    view=$(xvfb-run -a -s "-screen 0 1920x1080x24" timeout 60 gtkwave -S view.tcl r.vcd r.vcd.gtkw 2>/dev/null |
        grep '^VIEW' || true)
    read -r _ start end signals <<<"$view"
    if [ -z "$view" ] || [ "$start" != 0 ] || [ "$signals" != 17 ] ||
        [ "$end" -lt "$last" ] || [ "$end" -gt $((last * 5 / 4 + 10)) ]; then
        echo "FAIL $name: last change at $last, GTKWave shows '${view:-nothing}'"
        failed=1
    else
        echo "ok   $name: last change at $last, view 0 to $end, $signals signals"
    fi
}

check "record, microseconds" --virtual record '$378' 0.002 r.vcd
check "record, nanoseconds" --virtual --timescale=ns record '$378' 0.3 r.vcd
check "a recorded run" --virtual=printer --record=r.vcd out '$378' 01000001 \
    pulse '$378' 1 5us wait '$378' 10 rising 0.1

# GTKWave finds the recording by the save file alone, its name holding a '"':
# it takes [dumpfile]'s name between the line's first and last '"'.
rm -f 'q"r.vcd' 'q"r.vcd.gtkw'
if "$lptport" --virtual record '$378' 0.002 'q"r.vcd' >/dev/null 2>&1; then
    view=$(xvfb-run -a -s "-screen 0 1920x1080x24" timeout 60 gtkwave -S view.tcl 'q"r.vcd.gtkw' 2>/dev/null |
        grep '^VIEW' || true)
    read -r _ _ _ signals <<<"$view"
    if [ "${signals:-0}" != 17 ]; then
        echo "FAIL a name with a '\"': GTKWave shows '${view:-nothing}' from the save file alone"
        failed=1
    else
        echo "ok   a name with a '\"': GTKWave opens it from the save file, $signals signals"
    fi
else
    echo "FAIL a name with a '\"': lptport record failed"
    failed=1
fi
exit $failed
