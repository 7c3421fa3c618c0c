#!/usr/bin/env bash
# lptport's bash completion as bash-completion runs it: for each command line,
# the words offered with the cursor at its end. The function asks LPTPORT
# (lptport --complete), found on the PATH as a shell finds it.
#   completion-test.sh COMPLETION_FILE LPTPORT
# Not -u: bash-completion's own functions read unset variables.
set -o pipefail
completion=$(realpath "$1")
lptport=$(realpath "$2")
PATH=$(dirname "$lptport"):$PATH
. /usr/share/bash-completion/bash_completion
. "$completion"

# Words as readline splits them, '=' standing alone.
offered() {
    local line=$1
    COMP_LINE=$line COMP_POINT=${#line}
    read -ra COMP_WORDS <<<"${line//=/ = }"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _lptport lptport "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    printf '%s\n' "${COMPREPLY[@]}" | sort | xargs
}

failures=0
check() {
    local got
    got=$(offered "$1")
    if [[ $got != "$2" ]]; then
        printf 'FAIL: "%s"\n  expected: %s\n  offered:  %s\n' "$1" "$2" "$got"
        ((failures++))
    fi
}

# After another command: not doctor nor monitor, which go alone on their line.
commands=$(printf '%s\n' status ports info out in set clr not get shr shl pins pin drive input watch record \
    selftest sleep wait pulse toggle expect | sort | xargs)
# The first command may also be monitor, and on the machine's ports doctor,
# which looks at no virtual port.
commands_first=$(printf '%s\n' $commands monitor doctor | sort | xargs)
virtual_first=$(printf '%s\n' $commands monitor | sort | xargs)
durations=$(printf '%s\n' 10us 100us 500us 1ms 2ms 10ms 100ms 250ms 500ms 1s 5s | sort | xargs)
bits="0 1 2 3 4 5 6 7"
pins=$(printf '%s\n' {1..17} | sort | xargs)
outputs=$(printf '%s\n' 1 2 3 4 5 6 7 8 9 14 16 17 | sort | xargs)
registers="0x378 0x379 0x37a"

files=$(mktemp -d)
# The user's shared virtual ports, as lptport keeps them.
runtime=$(mktemp -d)
export XDG_RUNTIME_DIR=$runtime
mkdir -p "$XDG_RUNTIME_DIR/lpttest"
touch "$XDG_RUNTIME_DIR/lpttest/virtual-rig" "$XDG_RUNTIME_DIR/lpttest/virtual-bench"
cd "$files" && touch a.vcd b.txt

# line | words offered; the cursor at the end of the line less one blank, so a
# line ending in two blanks asks for the next word
while IFS='|' read -r line expected; do
    [[ -z $line || $line == \#* ]] && continue
    check "${line% }" "$(eval echo "$expected")"
done <<'TABLE'
lptport  |$commands_first
lptport sta|status
lptport --|--file --help --interactive --rate --realtime --record --shared --timescale --version --virtual --virtual=loopback --virtual=printer --watch
lptport --virtual -f  |- a.vcd b.txt
lptport --virtual help dr|drive
lptport help pins  |
lptport --timescale  |100ms 100ns 100us 10ms 10ns 10us 1ms 1ns 1s 1us
lptport --timescale=10|100ms 100ns 100us 10ms 10ns 10us
lptport --timescale 10us --virtual  |$virtual_first
lptport --virtual --shared  |bench rig
lptport --virtual --shared=r|rig
lptport --virtual --shared rig  |$virtual_first
lptport --virtual --shared rig input  |0x378
lptport --virtual --shared rig input 0x378  |10 11 12 13 15 2 3 4 5 6 7 8 9
lptport --virtual --shared rig input 0x378 13  |high low
lptport --virtual --shared rig input 0x378 13 low  |$commands
lptport --timescale 10us --virtual in  |$registers
lptport --virtual=lo|loopback
lptport --virtual=pr|printer
lptport --virtual=|loopback printer
lptport --virtual  |$virtual_first
# monitor takes a base, then nothing: it goes alone on its line
lptport --virtual mon|monitor
lptport --virtual monitor  |0x378
lptport --virtual monitor 0x378  |
lptport --virtual in  |$registers
lptport --virtual pins  |0x378
lptport --virtual info  |0x378
lptport --virtual info 0x378  |$commands
lptport --virtual set 0x378  |$bits
lptport --virtual=loopback set 0x378  |$bits
lptport --virtual out 0x378 1010 get 0x378  |$bits
lptport --virtual out 0x378  |
lptport --virtual pin 0x378  |$pins
lptport --virtual drive 0x378  |$outputs
lptport --virtual drive 0x378 2  |high low toggle
lptport --virtual drive 0x378 2 t|toggle
lptport --virtual drive 0x378 2 high  |$commands
# the optional SECONDS of watch and WIRING of selftest
lptport --virtual watch 0x378  |$(echo $durations $commands | xargs -n1 | sort | xargs)
lptport --virtual watch 0x378 drive 0x378  |$outputs
lptport --virtual watch 0x378 5 in  |$registers
# watch's --share, wherever among its words
lptport --virtual watch --|--every --share
lptport --virtual watch --share  |0x378
# --every takes a DURATION, 0 for as fast as the port answers
lptport --virtual watch --every  |0 100ms 100us 10ms 1ms
lptport --virtual watch --every 1ms  |0x378
lptport --virtual watch --every 1ms --share 0x378 5 in  |$registers
lptport --virtual wait --|--every
lptport --virtual wait --every 0 0x378  |$(printf '%s\n' 2 3 4 5 6 7 8 9 10 11 12 13 15 | sort | xargs)
lptport --virtual wait 0x378 --every 10ms 13  |change falling high low rising
# --rate takes readings a second, and a command follows
lptport --rate  |100 100k 10k 1M 1k
lptport --rate 10k --virtual  |$virtual_first
lptport --virtual watch --share 0x378 5 in  |$registers
lptport --virtual watch 0x378 --share  |$(echo $durations $commands | xargs -n1 | sort | xargs)
lptport --virtual in 0x378 --|
lptport --virtual selftest 0x378  |$(echo $commands standard | xargs -n1 | sort | xargs)
lptport --virtual selftest 0x378 standard pin 0x378  |$pins
lptport --virtual selftest 0x378 pin 0x378  |$pins
lptport --virtual record 0x378 10  |- a.vcd b.txt
lptport --virtual record 0x378 10 a|a.vcd
lptport --virtual record 0x378 10 x.vcd  |$commands
# --record takes a FILE, --watch nothing
lptport --record  |a.vcd b.txt
lptport --record=a|a.vcd
lptport --record a.vcd --virtual  |$commands
lptport --watch --virtual  |$commands
# the timed commands: conditions, units, and optional arguments that end at a command
lptport --virtual sleep  |$durations
lptport --virtual sleep 2ms  |$commands
lptport --virtual wait  |0x378
lptport --virtual wait 0x378  |$(printf '%s\n' 2 3 4 5 6 7 8 9 10 11 12 13 15 | sort | xargs)
lptport --virtual wait 0x378 13  |change falling high low rising
lptport --virtual wait 0x378 13 r|rising
lptport --virtual wait 0x378 13 low  |$(echo $durations $commands | xargs -n1 | sort | xargs)
lptport --virtual wait 0x378 13 low 5s  |$commands
lptport --virtual wait 0x378 13 low in  |$registers
lptport --virtual pulse 0x378  |$outputs
lptport --virtual pulse 0x378 2  |$durations
lptport --virtual pulse 0x378 2 500u|500us
lptport --virtual pulse 0x378 2 500us  |$(echo 1 10 100 1000 $commands | xargs -n1 | sort | xargs)
lptport --virtual pulse 0x378 2 500us 200  |$(echo $durations $commands | xargs -n1 | sort | xargs)
lptport --virtual pulse 0x378 2 500us 200 1ms  |$commands
lptport --virtual pulse 0x378 2 500us pin 0x378  |$pins
lptport --virtual toggle 0x378 2 250ms  |$(echo $durations $commands | xargs -n1 | sort | xargs)
lptport --virtual expect 0x378  |$pins
lptport --virtual expect 0x378 13  |high low
lptport --virtual expect 0x378 13 low  |$commands
TABLE

# lptport named by its path, as typed, is the one asked; one that cannot be
# found offers nothing.
check "$lptport --virtual drive 0x378 1" "1 14 16 17"
check "./no-such-lptport --virtual drive 0x378 1" ""

# Without --virtual the machine's ports are offered; here one at $D010.
_lptport_bases() { echo 0xd010; }
check "lptport in " "0xd010 0xd011 0xd012"
check "lptport pins " "0xd010"
# doctor takes a port's address, and runs alone
check "lptport doctor " "0xd010"
check "lptport doctor 0xd010 " ""

# The machine's ports as the kernel lists them: base and high base address.
proc=$(mktemp -d)
mkdir "$proc"/parport0 "$proc"/parport1 "$proc"/parport2
printf '888\t-1\n' >"$proc"/parport0/base-addr
printf '53264\t53256\n' >"$proc"/parport1/base-addr
printf 'junk\n' >"$proc"/parport2/base-addr
unset -f _lptport_bases
. "$completion"
got=$(_lptport_bases "$proc" | xargs)
if [[ $got != "0x378 0xd010" ]]; then
    echo "FAIL: _lptport_bases: $got"
    ((failures++))
fi
rm -rf "$proc" "$files" "$runtime"

((failures == 0)) && echo "all completions as expected"
exit $((failures > 0))
