#!/bin/busybox sh
# The guest's init: sets up the parallel port, runs every case of
# /cases.txt with lptport, then the printer handshake under record and
# watch, then ppdev_bench, then lpttest's windows beside lptport, and
# reports each on ttyS1 for run-e2e.sh to check.
# Nothing is judged here.
/bin/busybox --install -s /bin
export PATH=/usr/bin:/bin

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev

out=/dev/ttyS1
stty -F "$out" raw -echo 2>/dev/null

fatal() {
    {
        echo "=== fatal"
        echo "$*"
        [ -f /tmp/log ] && cat /tmp/log
    } >"$out"
    sleep 1
    poweroff -f
}


# A case that hangs leaves the host only a timeout: when no case has been
# reported for 120 s, what every lptport and test program is doing (its
# state, where the kernel has it waiting) and who holds the port are
# reported once, as a case of their own.
# Started from a subshell that ends at once, so that no bare "wait" below
# waits for it.
echo boot >/tmp/progress
( (
    last='' quiet=0 n=0
    while sleep 10; do
        now=$(cat /tmp/progress)
        if [ "$now" != "$last" ]; then
            last=$now quiet=0
            continue
        fi
        quiet=$((quiet + 10))
        [ "$quiet" = 120 ] || continue
        n=$((n + 1))
        {
            echo "=== case stall-$n"
            echo "=== exit 0"
            echo "=== stdout"
            echo "after case: $now"
            echo "port held by: $(cat /proc/sys/dev/parport/parport0/devices/active 2>/dev/null)"
            for d in /proc/[0-9]*; do
                case "$(cat "$d/comm" 2>/dev/null)" in
                lptport | lpttest | strobe_bytes | ppdev_bench | pty_screen) ;;
                *) continue ;;
                esac
                echo "pid ${d#/proc/}: $(tr '\0' ' ' <"$d/cmdline")"
                echo "  $(grep '^State' "$d/status") wchan $(cat "$d/wchan")"
                sed 's/^/  /' "$d/stack" 2>/dev/null
            done
            echo "=== stderr"
            dmesg | tail -n 20
            echo "=== end"
        } >/dev/ttyS1
    done
) & )

# What the package's tmpfiles.d entry makes at boot: the records of the
# port's state, shared by group lp.
mkdir -p /run/lpttest && chgrp lp /run/lpttest && chmod 2770 /run/lpttest ||
    fatal "cannot make /run/lpttest"

# The port's modules installed for the running kernel as a distribution
# installs them, so that the doctor sees what modprobe could load; a case
# hides them to be a machine without them.
release=$(uname -r)
moddir=/lib/modules/$release
mkdir -p "$moddir/kernel/drivers/parport" "$moddir/kernel/drivers/char" &&
    ln -s /modules/parport.ko /modules/parport_pc.ko "$moddir/kernel/drivers/parport/" &&
    ln -s /modules/ppdev.ko /modules/lp.ko "$moddir/kernel/drivers/char/" &&
    printf '%s\n' 'kernel/drivers/parport/parport.ko:' \
        'kernel/drivers/parport/parport_pc.ko: kernel/drivers/parport/parport.ko' \
        'kernel/drivers/char/ppdev.ko: kernel/drivers/parport/parport.ko' \
        'kernel/drivers/char/lp.ko: kernel/drivers/parport/parport.ko' >"$moddir/modules.dep" ||
    fatal "cannot install the modules in $moddir"
hide_modules() { mv /lib/modules /lib/modules.hidden; }
show_modules() { mv /lib/modules.hidden /lib/modules; }

# "--" keeps su from taking lptport's options for its own.
as_user() { # user, program, arguments
    user=$1
    shift
    su -s /bin/sh -c 'exec "$0" "$@"' -- "$user" "$@"
}

# Waits until a program holds the port, as the kernel says. The limit only
# ends a hang: under a loaded host a program here can take seconds to start.
port_held() {
    for _ in $(seq 1200); do
        [ "$(cat /proc/sys/dev/parport/parport0/devices/active)" != none ] && return 0
        sleep 0.05
    done
    return 1
}

# Ends a program started in the background that runs until stopped, with
# Ctrl-C's signal, and gives its exit status; one that does not end within
# 60 s is killed (status 137).
stop() { # pid
    kill -INT "$1" 2>/dev/null
    for _ in $(seq 600); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null
    wait "$1"
}

report() { # name, exit status, [a file the case wrote]
    echo "$1" >/tmp/progress
    echo "=== case $1"
    echo "=== exit $2"
    echo "=== stdout"
    while IFS= read -r l || [ -n "$l" ]; do printf '%s\n' "$l"; done </tmp/stdout
    echo "=== stderr"
    while IFS= read -r l || [ -n "$l" ]; do printf '%s\n' "$l"; done </tmp/stderr
    if [ -n "$3" ]; then
        echo "=== file"
        [ -f "$3" ] && while IFS= read -r l || [ -n "$l" ]; do printf '%s\n' "$l"; done <"$3"
    fi
    echo "=== end"
}

run_cases() { # file
    name='' who=root closed=''
    set -f
    while IFS= read -r line || [ -n "$line" ]; do
        set -- $line
        case "$1" in
        case) name=$2 who=root closed='' ;;
        as) who=$2 ;;
        setup)
            shift
            "$@" >/tmp/log 2>&1 || fatal "case $name: setup $* failed"
            ;;
        stdout) closed=yes ;;
        run)
            shift
            if [ -n "$closed" ]; then
                : >/tmp/stdout
                /usr/bin/lptport "$@" >&- 2>/tmp/stderr
            elif [ "$who" = user ]; then
                as_user tester /usr/bin/lptport "$@" >/tmp/stdout 2>/tmp/stderr
            elif [ "$who" = member ]; then
                as_user member /usr/bin/lptport "$@" >/tmp/stdout 2>/tmp/stderr
            else
                /usr/bin/lptport "$@" >/tmp/stdout 2>/tmp/stderr
            fi
            report "$name" $? >"$out"
            ;;
        esac
    done <"$1"
    set +f
}

# The module's port, its device file given to group lp as udev does on a
# desktop: a member needs no root while any other user is refused.
load_port() { # parport_pc's options
    for module in parport parport_pc ppdev; do
        if [ "$module" = parport_pc ]; then
            insmod "/modules/$module.ko" "$@" >/tmp/log 2>&1 || fatal "insmod $module.ko $* failed"
        else
            insmod "/modules/$module.ko" >/tmp/log 2>&1 || fatal "insmod $module.ko failed"
        fi
    done
    # Where the modules' code lies, and the kernel's code for locking,
    # interrupts and the port, to name a hung processor's place.
    for module in parport parport_pc ppdev; do
        echo "$module $(cat "/sys/module/$module/sections/.text" 2>/dev/null)"
    done >/tmp/stdout
    : >/tmp/stderr
    report module-sections 0 >"$out"
    [ -c /dev/parport0 ] || fatal "no /dev/parport0 after loading parport_pc $* and ppdev"
    chgrp lp /dev/parport0 && chmod 660 /dev/parport0 || fatal "cannot give /dev/parport0 to group lp"
    if [ ! -f /tmp/kernel-symbols ]; then
        awk '$2 ~ /^[tT]$/ && NF == 3 && $3 ~ /lock|irq|parport|sched|wait|poll/' /proc/kallsyms \
            >/tmp/stdout 2>/tmp/stderr
        report kernel-symbols 0 >"$out"
        : >/tmp/kernel-symbols
    fi
}

load_port
run_cases /cases.txt

# The port's state between programs, each step its own process. Data bytes
# A7 and 7A mark the section in QEMU's trace of the port's writes.
state() { # name, user, lptport arguments
    name=$1 who=$2
    shift 2
    if [ "$who" = member ]; then
        as_user member /usr/bin/lptport "$@" >/tmp/stdout 2>/tmp/stderr
    else
        /usr/bin/lptport "$@" >/tmp/stdout 2>/tmp/stderr
    fi
    report "$name" $? >"$out"
}
state state-mark-start root out '$37A' 00001100 out '$378' 10100111
state state-drive root drive '$378' 14 low
state state-drive-kept root pin '$378' 14
state state-inputs root set '$37A' 5
state state-inputs-kept root get '$37A' 5 pins '$378'
state state-member member get '$37A' 5 pin '$378' 14 clr '$37A' 5 drive '$378' 14 high
state state-member-left root in '$37A'
state state-mark-end root out '$378' 01111010
ls -ln /run/lpttest >/tmp/stdout 2>/tmp/stderr
report state-records $? >"$out"

# The printer handshake: the port's reset (nInit low) makes the printer end
# ready, a byte is strobed with control bits 0, 2 and 3, and the status
# register answers the reads that follow. Each in one process, so that no
# other read of the status register comes between.
handshake() { # byte, then the command that follows the strobe
    byte=$1
    shift
    /usr/bin/lptport out '$37A' 00001000 out '$37A' 00001100 out '$378' "$byte" \
        out '$37A' 00001101 out '$37A' 00001100 "$@" >/tmp/stdout 2>/tmp/stderr
}
handshake 10100101 record '$378' 0.5 /tmp/handshake.vcd
report handshake-record $? /tmp/handshake.vcd >"$out"
handshake 00111100 watch '$378' 0.5
report handshake-watch $? >"$out"

# Interrupts: another program strobes bytes while lptport watches, then
# while it records; QEMU's port interrupts as each strobe ends.
strobe_bytes 500 50 0x11 0x22 0x33 &
/usr/bin/lptport watch '$378' 1.5 >/tmp/stdout 2>/tmp/stderr
status=$?
wait
report irq-watch $status >"$out"
strobe_bytes 500 50 0x44 0x55 0x66 0x77 0x88 &
/usr/bin/lptport record '$378' 1.5 /tmp/irq.vcd >/tmp/stdout 2>/tmp/stderr
status=$?
wait
report irq-record $status /tmp/irq.vcd >"$out"

# wait on nAck sleeps until the port's interrupt: its processor time, from
# /proc/PID/stat, over 5 s of the wait once it holds the port; then another
# program strobes a byte (D0 low, as the sharing cases below expect), which
# the wait must see.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
/usr/bin/lptport wait '$378' 10 rising 60 >/tmp/stdout 2>/tmp/stderr &
waiter=$!
port_held
sleep 0.5
a=$(cpu_ticks "$waiter")
sleep 5
b=$(cpu_ticks "$waiter")
strobe_bytes 0 50 0x9A
wait "$waiter"
status=$?
echo "ticks $((b - a)) hz $(getconf CLK_TCK 2>/dev/null || echo 100) seconds 5" >>/tmp/stdout
report irq-wait-cpu $status >"$out"

# info on a port another lptport holds names the holder; it waits a second
# for the port before it says so. The watch holds it until stopped.
/usr/bin/lptport watch '$378' >/dev/null 2>&1 &
holder=$!
port_held
/usr/bin/lptport info '$378' >/tmp/stdout 2>/tmp/stderr
report info-held $? >"$out"
stop "$holder"

# --- watch --share: another lptport drives while one watches ------------------
# Each drive of D0 (pin 2, which the data register reads back) is a process
# of its own that must get the port in one of the watch's gaps; the watch
# must show each change after a gap. D0 ends low, as the strobes left it.
# The watch runs until stopped, after the drives, however long they take.
/usr/bin/lptport watch --share '$378' >/tmp/share.out 2>/tmp/share.err &
watcher=$!
port_held
n=0
for level in high low high low; do
    n=$((n + 1))
    /usr/bin/lptport drive '$378' 2 "$level" >/tmp/stdout 2>/tmp/stderr
    report "share-drive-$n" $? >"$out"
done
if kill -0 "$watcher" 2>/dev/null; then echo running; else echo ended; fi >/tmp/stdout
: >/tmp/stderr
report share-overlap 0 >"$out"
# The watch shows the last drive once it has the port again; stopped sooner,
# it ends inside a gap with that change unseen. The limit only ends a hang.
for _ in $(seq 600); do
    [ "$(awk -F'\t' 'NF == 4 && $2 == 2 { c++ } END { print c + 0 }' /tmp/share.out)" -ge "$n" ] &&
        break
    sleep 0.1
done
stop "$watcher"
status=$?
cp /tmp/share.out /tmp/stdout
cp /tmp/share.err /tmp/stderr
report share-watch $status >"$out"

# --- Timed runs: a pulse train, wait for the printer, a recorded run --------
# The train on D0 starts from data byte E2 (D0 low), after BB: the pair marks
# it in QEMU's trace, where its writes to the data register follow.
/usr/bin/lptport out '$378' 10111011 out '$378' 11100010 pulse '$378' 2 1ms 50 2ms \
    >/tmp/stdout 2>/tmp/stderr
report timed-pulse-train $? >"$out"
# The same kind of train, marked by AA and E2, with a busy loop beside it on
# the guest's one processor, so that edges come late.
(while :; do :; done) &
busy=$!
/usr/bin/lptport out '$378' 10101010 out '$378' 11100010 pulse '$378' 2 1ms 200 3ms \
    >/tmp/stdout 2>/tmp/stderr
status=$?
kill "$busy"
wait "$busy" 2>/dev/null
report timed-pulse-busy $status >"$out"
# The printer made ready (nInit low, then high), a byte strobed with a 5 us
# pulse on nStrobe (pin 1), and wait for nAck's rise: QEMU's port drops nAck
# at the first status read after the strobe and raises it at the next.
/usr/bin/lptport out '$37A' 00001000 out '$37A' 00001100 out '$378' 01000001 \
    pulse '$378' 1 5us wait '$378' 10 rising 1 >/tmp/stdout 2>/tmp/stderr
report timed-wait-printer $? >"$out"
# The same run recorded whole, with another byte.
rm -f /tmp/run.vcd
/usr/bin/lptport --record=/tmp/run.vcd out '$37A' 00001000 out '$37A' 00001100 \
    out '$378' 01000010 pulse '$378' 1 5us wait '$378' 10 rising 1 >/tmp/stdout 2>/tmp/stderr
report timed-record-run $? /tmp/run.vcd >"$out"
# CPU: a wait that is never met (Select stays high) for its 10 s, watch and
# record for 5 s each; the process's CPU from the shell's times, the wall
# time from /proc/uptime.
timed_cpu() { # name, lptport arguments
    name=$1
    shift
    start=$(cut -d' ' -f1 /proc/uptime)
    (
        /usr/bin/lptport "$@" >/dev/null 2>/tmp/stderr
        echo $? >/tmp/cpu.exit
        times
    ) | tail -n 1 >/tmp/cpu.times
    end=$(cut -d' ' -f1 /proc/uptime)
    { echo "times $(cat /tmp/cpu.times)"; echo "wall $start $end"; } >/tmp/stdout
    report "$name" "$(cat /tmp/cpu.exit)" >"$out"
}
timed_cpu timed-cpu-wait wait '$378' 13 low 10
timed_cpu timed-cpu-wait-10ms wait --every 10ms '$378' 13 low 10
timed_cpu timed-cpu-start wait '$378' 13 low 0.01
timed_cpu timed-cpu-watch watch '$378' 5
timed_cpu timed-cpu-record record '$378' 5 /dev/null
# From a strobe to the next command's first write, 100 times: a script of
# waits for nAck's rise, each followed by an out of 40 or 42, while another
# program strobes C1; at the default period, then with --every 0. QEMU's
# port interrupts as a strobe ends, and its printer then pulses nAck only as
# the status is read: a wait that sleeps is woken by the interrupt, one that
# reads at full speed sees the pulse first. After each answer the script
# waits for Busy to fall, which draws out the rest of the printer's answer,
# and writes 50: the strobing program waits for it before the next strobe,
# so that strobes keep pace with the answers however slow the machine.
latency_run() { # case name, wait's options
    echo "out \$378 0x50" >/tmp/latency.lpt
    for i in $(seq 100); do
        echo "wait $2 \$378 10 rising 5" >>/tmp/latency.lpt
        echo "out \$378 0x4$((i % 2 * 2))" >>/tmp/latency.lpt
        echo "wait \$378 11 low 5" >>/tmp/latency.lpt
        echo "out \$378 0x50" >>/tmp/latency.lpt
    done
    # Not yet ready: the 50 that counts is the script's own first write.
    /usr/bin/lptport out '$378' 0 >/dev/null 2>&1
    strobe_bytes -r 0x50 0 10 $(for i in $(seq 100); do echo 0xC1; done) &
    /usr/bin/lptport -f /tmp/latency.lpt >/tmp/stdout 2>/tmp/stderr
    status=$?
    wait
    report "$1" "$status" >"$out"
}
latency_run latency-default ''
latency_run latency-every-0 '--every 0'

# What a look at the clock costs here depends on the guest's clock source.
cat /sys/devices/system/clocksource/clocksource0/current_clocksource >/tmp/stdout 2>/tmp/stderr
report timed-clocksource $? >"$out"

ppdev_bench --max-ratio "$(cat /max-ratio)" --lptport /usr/bin/lptport --record-dir /run/lpttest >/tmp/stdout 2>/tmp/stderr
report bench $? >"$out"

# --- The window shares the port ------------------------------------------------
# window_session runs lpttest's windows on Qt's offscreen platform with the
# connector window live; each of its answers is a case's stdout. The
# records are put back afterwards, so that what follows finds the port's
# state as the bench left it.
mkdir -p /tmp/records && cp -a /run/lpttest/. /tmp/records/

window_start() { # case name, window_session's arguments
    name=$1
    shift
    rm -f /tmp/window.in /tmp/window.out
    mkfifo /tmp/window.in /tmp/window.out
    QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH=/qt/plugins XDG_RUNTIME_DIR=/tmp/runtime HOME=/tmp \
        window_session "$@" </tmp/window.in >/tmp/window.out 2>/tmp/window.err &
    window=$!
    exec 3>/tmp/window.in 4</tmp/window.out
    : >/tmp/stdout
    status=1
    IFS= read -t 120 -r line <&4 && printf '%s\n' "$line" >/tmp/stdout && status=0
    : >/tmp/stderr
    report "$name" $status >"$out"
}
ask() { # case name, request
    name=$1
    shift
    echo "$*" >&3
    : >/tmp/stdout
    status=1
    while IFS= read -t 60 -r line <&4; do
        [ "$line" = end ] && status=0 && break
        printf '%s\n' "$line" >>/tmp/stdout
    done
    : >/tmp/stderr
    report "$name" $status >"$out"
}
window_quit() { # case name
    echo quit >&3
    exec 3>&- 4<&-
    wait "$window"
    status=$?
    : >/tmp/stdout
    cp /tmp/window.err /tmp/stderr
    report "$1" $status >"$out"
}

# A window that ended early must not end this script with it.
trap '' PIPE
mkdir -p -m 700 /tmp/runtime
window_start window-start
ask window-first show
state window-drive root drive '$378' 14 low
ask window-sees-drive show
state window-out root out '$378' 10010110
ask window-sees-out show
state window-inputs root set '$37A' 5
ask window-sees-inputs show
state window-outputs root clr '$37A' 5
# Another program takes the port, changes it, and holds it until stopped,
# once the window has shown it held.
/usr/bin/lptport out '$378' 01100110 drive '$378' 14 high watch '$378' >/dev/null 2>/tmp/held.err &
held=$!
port_held
cat /proc/sys/dev/parport/parport0/devices/active >/tmp/stdout 2>/tmp/stderr
report window-holder $? >"$out"
ask window-held show
stop "$held"
status=$?
: >/tmp/stdout
cp /tmp/held.err /tmp/stderr
report window-held-lptport $status >"$out"
ask window-after-held show
ask window-press press Button3 Edit1=\$378 Edit5=11000011
ask window-sees-press show
state window-press-kept root in '$378'
# The window alone, live, on a recorded control value other than the
# kernel's: its data writes D9 and 9D, pressed as "Data naar Poort", mark
# the time in QEMU's trace; in between, its CPU time.
state window-control root out '$37A' 00001110
ask window-mark-start press Button3 Edit1=\$378 Edit5=11011001
ask window-cpu measure 3
ask window-mark-end press Button3 Edit1=\$378 Edit5=10011101
window_quit window-quit
# The same on the virtual port, in the same boot.
window_start window-virtual-start --virtual
ask window-virtual-cpu measure 3
window_quit window-virtual-quit
trap - PIPE
rm -f /run/lpttest/* && cp -a /tmp/records/. /run/lpttest/

# --- monitor beside lptport drive ------------------------------------------------
# lptport monitor on a pseudo-terminal (pty_screen, TERM=vt100 from the
# terminfo brought in); another lptport drives D0 while it runs, and the
# screen shows each drive at a following reading. Then its CPU over 5 s,
# from the kernel's count of its user and system time.
monitor_screen() { # extended pattern: waits for a screen row to match it
    for _ in $(seq 600); do
        grep -Eq "$1" /tmp/monitor.screen 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}
monitor_sees() { # case name, pattern
    status=1
    monitor_screen "$2" && status=0
    cp /tmp/monitor.screen /tmp/stdout
    : >/tmp/stderr
    report "$1" $status >"$out"
}
trap '' PIPE
mkdir -p /dev/pts
grep -q ' /dev/pts ' /proc/mounts || mount -t devpts devpts /dev/pts
/usr/bin/lptport clr '$37A' 5 >/dev/null 2>&1
rm -f /tmp/monitor.keys /tmp/monitor.screen /tmp/monitor.pid
mkfifo /tmp/monitor.keys
pty_screen --pid /tmp/monitor.pid /tmp/monitor.screen /usr/bin/lptport monitor '$378' \
    </tmp/monitor.keys >/dev/null 2>/tmp/monitor.err &
monitor=$!
exec 5>/tmp/monitor.keys
monitor_sees monitor-start '^Live: '
state monitor-drive-low root drive '$378' 2 low
monitor_sees monitor-sees-low '^ .   2 D0 .* out +low$'
state monitor-drive-high root drive '$378' 2 high
monitor_sees monitor-sees-high '^ .   2 D0 .* out +high$'
# watch holds the port until stopped: the monitor skips its readings and
# names it.
/usr/bin/lptport watch '$378' >/dev/null 2>&1 &
holder=$!
monitor_sees monitor-held '^Held by another program \(.+\); readings skipped'
stop "$holder"
monitor_sees monitor-after-held '^Live: '
pid=$(cat /tmp/monitor.pid)
a=$(awk '{print $14 + $15}' "/proc/$pid/stat")
sleep 5
b=$(awk '{print $14 + $15}' "/proc/$pid/stat")
echo "ticks $((b - a)) hz $(getconf CLK_TCK 2>/dev/null || echo 100) seconds 5" >/tmp/stdout
: >/tmp/stderr
report monitor-cpu 0 >"$out"
printf q >&5
exec 5>&-
wait "$monitor"
status=$?
cp /tmp/monitor.screen /tmp/stdout
cp /tmp/monitor.err /tmp/stderr
report monitor-quit $status >"$out"
trap - PIPE

# --- Programs on the port through liblpttest -----------------------------------
# A C program built against the installed header and pkg-config file, and
# the Python package under Debian's interpreter, each marked in QEMU's trace
# by a data byte of its own. The same script goes through pyparallel and
# through lpttest.parallel, each from the same start (data 00, control 0C),
# between the marks E7 and 7E.
if [ -x /usr/bin/capi_guest ]; then
    /usr/bin/capi_guest trigger >/tmp/stdout 2>/tmp/stderr
    report capi-trigger $? >"$out"
    /usr/bin/capi_guest rate 2000 >/tmp/stdout 2>/tmp/stderr
    report capi-rate $? >"$out"
fi
if [ -x /usr/bin/python3 ]; then
    export PYTHONPATH=/py LPTTEST_LIBRARY="$(cat /capi-library)"
    for module in pyparallel lpttest; do
        /usr/bin/lptport out '$37A' 00001100 out '$378' 00000000 out '$378' 11100111 >/dev/null 2>&1
        python3 -S /py/parallel-script.py "$module" >/tmp/stdout 2>/tmp/stderr
        report "parallel-$module" $? >"$out"
        /usr/bin/lptport out '$378' 01111110 >/dev/null 2>&1
    done
    python3 -S /py/trigger.py >/tmp/stdout 2>/tmp/stderr
    report python-trigger $? >"$out"
    python3 -S /py/write-rate.py /dev/parport0 2000 held >/tmp/stdout 2>/tmp/stderr
    report python-rate $? >"$out"
    # From the interpreter's start to the first write, against its start alone.
    a=$(cut -d' ' -f1 /proc/uptime)
    python3 -S -c pass
    b=$(cut -d' ' -f1 /proc/uptime)
    python3 -S -c 'import lpttest; lpttest.Port("/dev/parport0").data = 0'
    status=$?
    c=$(cut -d' ' -f1 /proc/uptime)
    echo "interpreter $a $b first-write $b $c" >/tmp/stdout
    : >/tmp/stderr
    report python-start $status >"$out"
    unset PYTHONPATH LPTTEST_LIBRARY
fi

# The port without an IRQ: parport_pc's irq option counts only beside io.
rmmod ppdev parport_pc parport >/tmp/log 2>&1 || fatal "rmmod ppdev parport_pc parport failed"
load_port io=0x378 irq=none
run_cases /cases-noirq.txt

# lptport doctor with the modules in several states, each case's setup
# lines run before it.
run_cases /cases-doctor.txt

echo "=== finished" >"$out"
# Lets the serial line drain before the machine goes off.
sleep 1
poweroff -f
