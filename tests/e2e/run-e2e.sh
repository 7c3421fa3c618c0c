#!/usr/bin/env bash
# End-to-end test on an emulated parallel port: boots Debian's kernel under
# QEMU (software emulation) with an ISA parallel port at $378 whose output
# goes to a file, runs the command table (cases.txt) with lptport in the
# guest, then a printer handshake under lptport record and watch, bytes
# strobed by another program (strobe_bytes) while lptport watches and
# records, lptport drive from other processes while lptport watch --share
# watches, timed runs (a pulse train in QEMU's trace, wait for the
# printer, a run recorded with --record, the CPU of wait and watch), then
# ppdev_bench, then lpttest's windows (window_session, on Qt's
# offscreen platform) beside lptport, then the table of cases-noirq.txt with
# parport_pc reloaded without an IRQ, and checks everything here on the
# host (the recordings with sigrok-cli).
#
#   run-e2e.sh --lptport FILE --bench FILE --strobe FILE --window FILE
#              --qt-platform FILE --work DIR [--cases FILE]
#              [--max-ratio R] [--timeout SECONDS] [--pty-screen FILE]
#              [--install-from BUILD_DIR --python FILE --python-package DIR
#               --pyparallel DIR]
#
# --install-from installs that build's library into DIR/prefix; a C program is built
# there against the installed header and pkg-config file (cc, pkg-config),
# and goes into the guest with the library. --python is Debian's interpreter:
# it goes into the guest with the standard library's modules that the
# package, pyparallel (--pyparallel, its package folder) and the guest's
# scripts import, found by importing them here.
#
# --qt-platform is Qt's offscreen platform plugin (libqoffscreen.so); the
# guest gets it, the libraries it and window_session need, and DejaVu fonts
# found with fc-match.
#
# The kernel package (the one linux-image-amd64 depends on) is fetched with
# apt-get download and cached under DIR/kernel; nothing is installed. Needs
# qemu-system-x86_64, busybox (static), cpio, gzip, dpkg-deb, apt-get,
# objcopy, sigrok-cli, fc-match.
# Leaves the guest's console, its raw results, the bytes from its parallel
# port and the benchmark figures (bench.txt, connector-cpu.txt) in DIR.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# The guest runs about two minutes on an idle machine and took over five while
# a compiler held both cores; the limit only ends a hang, below ctest's 900 s.
install_from='' python='' python_package='' pyparallel='' lptport='' bench='' strobe='' pty_screen='' window='' qt_platform='' work='' cases=$here/cases.txt noirq_cases=$here/cases-noirq.txt doctor_cases=$here/cases-doctor.txt max_ratio=0 boot_timeout=780
while [ $# -gt 0 ]; do
    case "$1" in
    --lptport) lptport=$2 ;;
    --bench) bench=$2 ;;
    --strobe) strobe=$2 ;;
    --pty-screen) pty_screen=$2 ;;
    --window) window=$2 ;;
    --qt-platform) qt_platform=$2 ;;
    --work) work=$2 ;;
    --cases) cases=$2 ;;
    --max-ratio) max_ratio=$2 ;;
    --timeout) boot_timeout=$2 ;;
    --install-from) install_from=$2 ;;
    --python) python=$2 ;;
    --python-package) python_package=$2 ;;
    --pyparallel) pyparallel=$2 ;;
    *) echo "run-e2e.sh: unknown argument '$1'" >&2; exit 2 ;;
    esac
    shift 2
done
if [ -z "$lptport" ] || [ -z "$bench" ] || [ -z "$strobe" ] || [ -z "$window" ] ||
    [ -z "$qt_platform" ] || [ -z "$work" ]; then
    echo "usage: run-e2e.sh --lptport FILE --bench FILE --strobe FILE --window FILE" \
        "--qt-platform FILE --work DIR [--cases FILE]" >&2
    exit 2
fi

die() { echo "e2e: FAIL: $*" >&2; exit 1; }

for tool in qemu-system-x86_64 cpio gzip dpkg-deb apt-get apt-cache ldd objcopy strings sigrok-cli fc-match; do
    command -v "$tool" >/dev/null || die "$tool is missing (scripts/deps.sh test installs it)"
done
busybox=$(command -v busybox || true)
if [ -z "$busybox" ] || ldd "$busybox" >/dev/null 2>&1; then
    die "a static busybox is needed in the guest (Debian package busybox-static)"
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)

# --- Guest kernel ----------------------------------------------------------

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
refreshed=''
refresh_lists() {
    [ -n "$refreshed" ] && return 1
    refreshed=1
    echo "e2e: refreshing the package lists (apt-get update)"
    "${sudo[@]}" apt-get update -qq >&2 || return 1
}

kernel_package() {
    apt-cache depends linux-image-amd64 2>/dev/null |
        awk '$1 == "Depends:" && $2 ~ /^linux-image-/ { print $2; exit }'
}

pkg=$(kernel_package)
if [ -z "$pkg" ]; then
    refresh_lists && pkg=$(kernel_package)
    [ -n "$pkg" ] || die "cannot find the kernel package that linux-image-amd64 depends on" \
        "(apt-cache depends linux-image-amd64 names none; is Debian's package registry reachable?)"
fi

kdir=$work/kernel/$pkg
if [ ! -f "$kdir/complete" ] || [ ! -f "$kdir/lp.ko" ]; then
    rm -rf "$work/kernel"
    mkdir -p "$work/kernel/download" "$kdir"
    fetch() { (cd "$work/kernel/download" && apt-get download -q "$pkg" >&2); }
    if ! fetch && ! { refresh_lists && fetch; }; then
        die "apt-get download $pkg failed: cannot fetch the guest kernel from Debian's package registry"
    fi
    echo "e2e: unpacking $pkg"
    dpkg-deb -x "$work/kernel/download/${pkg}_"*.deb "$work/kernel/unpacked"
    cp "$work/kernel/unpacked/boot/vmlinuz-"* "$kdir/vmlinuz"
    # Only the port's modules are kept, and lp, the printer driver that
    # shares the port; Debian ships them plain (.ko), newer releases compress
    # them.
    for module in parport parport_pc ppdev lp; do
        found=$(find "$work/kernel/unpacked/lib/modules" "$work/kernel/unpacked/usr/lib/modules" \
            -name "$module.ko*" 2>/dev/null | head -n 1 || true)
        [ -n "$found" ] || die "$pkg has no $module.ko"
        case "$found" in
        *.ko) cp "$found" "$kdir/$module.ko" ;;
        *.ko.xz)
            if command -v xz >/dev/null; then
                xz -dc "$found" >"$kdir/$module.ko"
            else
                "$busybox" xzcat "$found" >"$kdir/$module.ko"
            fi
            ;;
        *.ko.zst)
            command -v zstd >/dev/null || die "$module.ko is compressed with zstd; install zstd"
            zstd -qdc "$found" >"$kdir/$module.ko"
            ;;
        *.ko.gz) gzip -dc "$found" >"$kdir/$module.ko" ;;
        *) die "cannot unpack $found" ;;
        esac
    done
    rm -rf "$work/kernel/download" "$work/kernel/unpacked"
    touch "$kdir/complete"
fi

# The guest kernel's release, as uname -r gives it there: the doctor names it.
release=$(strings "$kdir/ppdev.ko" | sed -n 's/^vermagic=\([^ ]*\).*/\1/p' | head -n 1)
[ -n "$release" ] || die "cannot read the release of $kdir/ppdev.ko"

# --- The table ---------------------------------------------------------------

# Read before the boot so that a mistake in it shows at once.
names=() users=() closed=() commands=() exits=() outs=() errs=() ignored=()
expected_lpt=''
add_line() { # array, text: appends a line to the last case's text
    local -n lines=$1
    local last=$((${#names[@]} - 1))
    if [ -n "${lines[last]+set}" ]; then
        lines[last]+=$'\n'$2
    else
        lines[last]=$2
    fi
}
while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in
    'case '*)
        for known in "${names[@]}"; do
            [ "$known" != "${line#case }" ] || die "cases file: case '$known' twice"
        done
        names+=("${line#case }") users+=(root) closed+=('') commands+=('') exits+=(0) ignored+=('')
        ;;
    '' | '#'*) continue ;;
    esac
    [ "${#names[@]}" -gt 0 ] || die "cases file: '$line' comes before the first case"
    last=$((${#names[@]} - 1))
    case "$line" in
    'case '*) ;;
    'as user' | 'as member') users[last]=${line#as } ;;
    'stdout closed') closed[last]=', standard output closed' ;;
    'ignore stdout') ignored[last]=1 ;;
    'run '*) commands[last]=${line#run } ;;
    'setup '*) ;; # done in the guest before the case

    'exit '*) exits[last]=${line#exit } ;;
    out | 'out '*) rest=${line#out} && add_line outs "${rest# }" ;;
    err | 'err '*) rest=${line#err} && add_line errs "${rest# }" ;;
    'lpt '*) expected_lpt+=" ${line#lpt }" ;;
    *) die "cases file: cannot read line '$line'" ;;
    esac
done < <(cat "$cases" "$noirq_cases" "$doctor_cases")

# --- Initramfs ---------------------------------------------------------------

root=$work/initramfs
rm -rf "$root"
mkdir -p "$root"/{bin,usr/bin,etc,proc,sys,dev,tmp,modules}
cp "$busybox" "$root/bin/busybox"
install -m 755 "$here/guest-init.sh" "$root/init"
cp "$cases" "$root/cases.txt"
cp "$noirq_cases" "$root/cases-noirq.txt"
cp "$doctor_cases" "$root/cases-doctor.txt"
cp "$kdir"/*.ko "$root/modules/"
# tester is an ordinary user; member belongs to group lp, as a desktop user
# who was added to it.
printf '%s\n' 'root:x:0:0:root:/:/bin/sh' 'tester:x:1000:1000:tester:/tmp:/bin/sh' \
    'member:x:1001:1001:member:/tmp:/bin/sh' >"$root/etc/passwd"
printf '%s\n' 'root:x:0:' 'lp:x:7:member' 'tester:x:1000:' 'member:x:1001:' >"$root/etc/group"

# A program and every shared library ldd names, the loader included, at the
# paths it names them by; the program goes to /usr/bin or to the path given,
# without its debugging information, which would only make the guest's
# start slower.
add_program() { # file, name or path in the guest
    local to=$2
    [[ "$to" == /* ]] || to=/usr/bin/$to
    mkdir -p "$root$(dirname "$to")"
    objcopy --strip-debug "$1" "$root$to"
    local lib
    for lib in $(ldd "$1" 2>/dev/null | grep -o '/[^ ]*' || true); do
        mkdir -p "$root$(dirname "$lib")"
        cp -L "$lib" "$root$lib"
    done
}
add_program "$lptport" lptport
add_program "$bench" ppdev_bench
add_program "$strobe" strobe_bytes
# lptport monitor on a pseudo-terminal, with the VT100's terminfo that
# ncurses looks for at the host's path.
if [ -n "$pty_screen" ]; then
    add_program "$pty_screen" pty_screen
    for dir in /etc/terminfo /lib/terminfo /usr/share/terminfo; do
        if [ -f "$dir/v/vt100" ]; then
            mkdir -p "$root$dir/v"
            cp "$dir/v/vt100" "$root$dir/v/"
            break
        fi
    done
fi
# The windows: Qt's offscreen platform under QT_PLUGIN_PATH=/qt/plugins, and
# the fonts the windows ask for, found by fontconfig through a small
# configuration.
add_program "$window" window_session
add_program "$qt_platform" /qt/plugins/platforms/libqoffscreen.so
mkdir -p "$root/usr/share/fonts" "$root/etc/fonts"
for family in 'DejaVu Sans' 'DejaVu Sans Condensed'; do
    font=$(fc-match -f '%{file}' "$family:style=Book")
    [[ "$(fc-match -f '%{family}' "$family")" == *"$family"* ]] ||
        die "fc-match finds no $family font (scripts/deps.sh test installs it)"
    cp "$font" "$root/usr/share/fonts/"
done
printf '%s\n' '<?xml version="1.0"?>' '<!DOCTYPE fontconfig SYSTEM "fonts.dtd">' \
    '<fontconfig><dir>/usr/share/fonts</dir><cachedir>/tmp/fontconfig</cachedir></fontconfig>' \
    >"$root/etc/fonts/fonts.conf"
# Programs on the port through the library, as installed.
if [ -n "$install_from" ]; then
    prefix=$work/prefix
    rm -rf "$prefix"
    for component in liblpttest liblpttest-dev; do
        cmake --install "$install_from" --prefix "$prefix" --component "$component" >/dev/null
    done
    pc=$(find "$prefix" -name lpttest.pc | head -n 1)
    [ -n "$pc" ] || die "no lpttest.pc installed under the prefix"
    pkg() { PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --define-prefix "$@" lpttest; }
    libdir=$(pkg --variable=libdir)
    # shellcheck disable=SC2046
    cc -O2 -Wall -Wextra -o "$work/capi-guest" "$here/programs/capi-guest.c" \
        $(pkg --cflags --libs) -Wl,-rpath,"$libdir" || die "capi-guest.c did not build"
    add_program "$work/capi-guest" capi_guest
    echo "$libdir/liblpttest.so.1" >"$root/capi-library"
fi
if [ -n "$python" ]; then
    [ -n "$install_from" ] || die "--python needs --install-from, for the library"
    add_program "$python" /usr/bin/python3
    mkdir -p "$root/py"
    cp -r "$python_package/lpttest" "$pyparallel" "$here"/programs/*.py "$root/py/"
    # The standard library's files the scripts load, at their paths; its
    # encodings whole, which the interpreter picks from at its start.
    stdlib=$("$python" -S -c 'import os, sys; print(os.path.dirname(os.__file__))')
    modules=$(cd "$root/py" && PYTHONPATH=. LPTTEST_LIBRARY=$libdir/liblpttest.so.1 "$python" -S -c '
import sys, time, struct, fcntl, errno
import lpttest, lpttest.parallel, parallel
for m in list(sys.modules.values()):
    f = getattr(m, "__file__", None)
    if f:
        print(f)') || die "the Python package does not import here"
    tag=$("$python" -S -c 'import sys; print(sys.implementation.cache_tag)')
    for file in $modules "$stdlib"/encodings/*.py; do
        case "$file" in
        "$stdlib"/*.so) add_program "$file" "$file" ;;
        "$stdlib"/*)
            mkdir -p "$root$(dirname "$file")/__pycache__"
            cp "$file" "$root$file"
            # Compiled already, so that the slow guest does not compile it.
            compiled=$(dirname "$file")/__pycache__/$(basename "$file" .py).$tag.pyc
            [ ! -f "$compiled" ] || cp "$compiled" "$root$compiled"
            ;;
        esac
    done
    # The landmark by which the interpreter finds its prefix.
    cp "$stdlib/os.py" "$root$stdlib/os.py"
    mkdir -p "$root$stdlib/lib-dynload"
fi
echo "$max_ratio" >"$root/max-ratio"
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initramfs.gz"

# --- Boot ----------------------------------------------------------------------

results=$work/results.txt console=$work/console.log lpt=$work/lpt-out.bin trace=$work/trace.log
rm -f "$results" "$console" "$lpt" "$trace"
echo "e2e: booting $pkg under QEMU"
start=$(date +%s)
status=0
# ttyS0 is the console, ttyS1 carries the results, the parallel port's
# output goes to $lpt. QEMU's option syntax needs commas in paths doubled.
# The windows' libraries, unpacked from the initramfs, take about 80 MB.
# no_timer_check: the kernel's boot-time check that the timer interrupt
# comes through counts it against a busy loop; an emulated CPU the host
# starves fails it and the kernel panics ("IO-APIC + timer doesn't work").
# nokaslr: the kernel at the same addresses in every boot, so that where a
# hung guest's processor is can be named from what the guest listed.
monitor=$work/qemu-monitor.sock hang=$work/hang.txt
rm -f "$monitor" "$hang"
timeout --kill-after=10 "$boot_timeout" qemu-system-x86_64 -nographic -no-reboot -m 512M \
    -kernel "$kdir/vmlinuz" -initrd "$work/initramfs.gz" \
    -append "console=ttyS0 quiet panic=-1 no_timer_check nokaslr" \
    -serial mon:stdio -monitor "unix:$monitor,server=on,wait=off" \
    -chardev "file,id=results,path=${results//,/,,}" -serial chardev:results \
    -chardev "file,id=lpt,path=${lpt//,/,,}" -parallel chardev:lpt \
    -trace parallel_ioport_write -D "$trace" -msg timestamp=on \
    </dev/null >"$console" 2>&1 &
qemu=$!
# A guest that reports nothing for 180 s is sampled once: its processor's
# registers, 20 times, from QEMU's monitor.
(
    size=-1 quiet=0
    while kill -0 "$qemu" 2>/dev/null; do
        sleep 10
        now=$(stat -c %s "$results" 2>/dev/null || echo 0)
        if [ "$now" != "$size" ]; then size=$now quiet=0; continue; fi
        quiet=$((quiet + 10))
        [ "$quiet" = 180 ] || continue
        python3 - "$monitor" >"$hang" 2>&1 <<'PY'
import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.settimeout(2)
def drain():
    data = b""
    try:
        while True:
            part = s.recv(65536)
            if not part:
                break
            data += part
    except socket.timeout:
        pass
    return data.decode(errors="replace")
drain()
for _ in range(20):
    s.sendall(b"info registers\n")
    for line in drain().splitlines():
        if line.startswith(("RIP=", "RSP=")) or " CPL=" in line:
            print(line.strip())
    time.sleep(0.5)
PY
    done
) &
watcher=$!
wait "$qemu" || status=$?
kill "$watcher" 2>/dev/null || true
wait "$watcher" 2>/dev/null || true
echo "e2e: guest ran $(($(date +%s) - start)) s"
if [ -f "$results" ]; then
    tr -d '\r' <"$results" >"$results.tmp" && mv "$results.tmp" "$results"
fi

if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    tail -n 30 "$console" >&2
    # The guest's own account of where it hung.
    awk '/^=== case stall-/ { on = 1 } on { print } /^=== end/ { on = 0 }' "$results" >&2
    # Where its processor was, named from the kernel's symbols the guest
    # listed at boot (locking, interrupts, the port's) and the modules' own:
    # the nearest listed symbol below, so "near".
    if [ -s "$hang" ]; then
        echo "e2e: the guest's processor while it reported nothing:" >&2
        # awk's value of hex digits (no 0x), for offsets.
        hex_value='function value(h,    v, i) { v = 0; h = tolower(h)
            for (i = 1; i <= length(h); i++) v = v * 16 + index("0123456789abcdef", substr(h, i, 1)) - 1
            return v }'
        grep -o 'RIP=[0-9a-f]*' "$hang" | sort | uniq -c | sort -rn | while read -r n rip; do
            address=${rip#RIP=}
            # Addresses are 16 hex digits: compared as text, since awk's
            # numbers keep only 53 bits; an offset from the low 32 bits.
            where=$(awk -v a="$address" "$hex_value"'
                $2 ~ /^[tT]$/ && length($1) == 16 && $1 <= a && $1 > best { best = $1; name = $3 }
                END { if (name != "") printf "near %s+0x%x", name, value(substr(a, 9)) - value(substr(best, 9)); else print "?" }' \
                <<<"$(block kernel-symbols stdout)")
            module=$(block module-sections stdout | awk -v a="$address" "$hex_value"'
                { h = tolower($2); sub(/^0x/, "", h)
                  if (length(h) == 16 && h <= a && h > best) { best = h; name = $1 } }
                END { if (name != "") printf "%s %x", name, value(substr(a, 9)) - value(substr(best, 9)) }')
            if [ -n "$module" ] && [ -f "$kdir/${module% *}.ko" ]; then
                # A module's text symbols are offsets into its .text.
                where=''
                module=$(nm --defined-only "$kdir/${module% *}.ko" | awk -v m="${module% *}" -v o="${module#* }" \
                    "$hex_value"'
                    BEGIN { want = value(o); best = -1 }
                    $2 ~ /^[tT]$/ { v = value($1); if (v <= want && v > best) { best = v; name = $3 } }
                    END { printf "in %s: %s+0x%x", m, name, want - best }')
            fi
            echo "      $n x $address $where$module" >&2
        done
    fi
    die "the guest did not finish within $boot_timeout s (console: $console)"
fi
[ "$status" -eq 0 ] || { tail -n 30 "$console" >&2; die "qemu failed with status $status"; }
if grep -q '^=== fatal' "$results" 2>/dev/null; then
    grep -A5 '^=== fatal' "$results" >&2
    die "the guest could not set up the port"
fi
grep -q '^=== finished' "$results" 2>/dev/null || {
    tail -n 30 "$console" >&2
    die "the guest stopped before the end of its script (console: $console)"
}
if grep -q '^=== case stall-' "$results"; then
    echo "e2e: the guest went 120 s without a case at least once (slow, not hung):"
    awk '/^=== case stall-/ { on = 1 } on { print "      " $0 } /^=== end/ { on = 0 }' "$results"
fi

# --- Checks ----------------------------------------------------------------------

# The guest writes, per case:
#   === case NAME / === exit N / === stdout / lines / === stderr / lines / === end
# watch's closing line (how long it watched, the longest gap between two
# readings) is the guest's timing, not a result: left out of every section.
block() { # case name, section -> the section's lines
    awk -v name="$1" -v want="$2" '
        $0 == "=== case " name { inside = 1; section = ""; next }
        inside && $0 == "=== end" { exit }
        inside && /^=== / { section = substr($0, 5); next }
        inside && section == want && !/^lptport: watched .*, a reading every / { print }' "$results"
}
exitof() {
    awk -v name="$1" '$0 == "=== case " name { inside = 1 }
        inside && /^=== exit / { print $3; exit }' "$results"
}
differences() { # label, expected, got
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | grep '^[<>-]' | sed "s/^/      $1 /" || true
}

failures=0
for i in "${!names[@]}"; do
    name=${names[i]}
    want_out=${outs[i]-} want_err=${errs[i]-}
    want_out=${want_out//@RELEASE@/$release}
    got_exit=$(exitof "$name")
    got_out=$(block "$name" stdout)
    got_err=$(block "$name" stderr)
    problems=''
    if [ -z "$got_exit" ]; then
        problems=" the guest has no result for it"
    else
        [ "$got_exit" = "${exits[i]}" ] || problems+=" exit status $got_exit, expected ${exits[i]};"
        [ -n "${ignored[i]}" ] || [ "$got_out" = "$want_out" ] || problems+=" stdout differs;"
        [ "$got_err" = "$want_err" ] || problems+=" stderr differs;"
    fi
    if [ -z "$problems" ]; then
        echo "ok    $name"
        continue
    fi
    failures=$((failures + 1))
    echo "FAIL  $name:$problems"
    echo "      command: lptport ${commands[i]} (as ${users[i]}${closed[i]})"
    differences stdout "$want_out" "$got_out"
    differences stderr "$want_err" "$got_err"
done

# --- The printer handshake, recorded and watched ----------------------------------

# After a byte is strobed, QEMU's port answers like a printer: Busy (pin 11)
# is high; the next status read drops nAck (pin 10), the one after raises it
# and drops Busy. Each process strobes a byte of its own (A5, then 3C).
expected_lpt+=" A5 3C"

check() { # name, problem or nothing
    if [ -z "$2" ]; then
        echo "ok    $1"
    else
        failures=$((failures + 1))
        printf 'FAIL  %s: %s\n' "$1" "$2"
    fi
}

# What sigrok-cli reads in a VCD file: "TIME WIRE VALUE" per change, the
# levels at time 0 first, and "TIME end" for the end of the recording, in
# microseconds, the recording's unit. No input options: as a user opens it.
sigrok_events() {
    sigrok-cli -i "$1" -O vcd 2>&1 | awk '
        /^\$enddefinitions/ { body = 1; next }
        !body { if ($1 == "$var") name[$4] = $5; next }
        {
            for (i = 1; i <= NF; i++) {
                if (substr($i, 1, 1) == "#") {
                    if (open) print t " end"
                    t = substr($i, 2); open = 1
                } else {
                    print t " " name[substr($i, 2)] " " substr($i, 1, 1); open = 0
                }
            }
        }
        END { if (open) print t " end" }'
}

# Times after 0 become A, B, C... in the order they come.
shape() {
    awk '$1 != "0" && !($1 in letter) { letter[$1] = sprintf("%c", 65 + n++) }
        { if ($1 != "0") $1 = letter[$1]; print }'
}

vcd=$work/handshake.vcd
block handshake-record file >"$vcd"
events=$(sigrok_events "$vcd")
want_events='0 pin1_nStrobe 1
0 pin2_D0 1
0 pin3_D1 0
0 pin4_D2 1
0 pin5_D3 0
0 pin6_D4 0
0 pin7_D5 1
0 pin8_D6 0
0 pin9_D7 1
0 pin10_nAck 1
0 pin11_Busy 1
0 pin12_PError 0
0 pin13_Select 1
0 pin14_nAutoFd 1
0 pin15_nError 1
0 pin16_nInit 1
0 pin17_nSelectIn 0
A pin10_nAck 0
B pin10_nAck 1
B pin11_Busy 0
C end'
problem=''
[ "$(exitof handshake-record)" = 0 ] || problem="exit status $(exitof handshake-record);"
if [ "$(shape <<<"$events")" != "$want_events" ]; then
    problem+=" sigrok-cli reads another sequence;"
    differences vcd "$want_events" "$(shape <<<"$events")"
fi
end=$(tail -n 1 <<<"$events" | cut -d' ' -f1)
[ "${end:-0}" -ge 500000 ] || problem+=" the recording ends at ${end:-?} us, before 0.5 s;"
summary=$(block handshake-record stderr | awk '/^ *[0-9]+ [A-Za-z0-9]+ +[0-9]+$/ && $3 != 0 { print $2 "=" $3 }' |
    xargs)
[ "$summary" = "nAck=2 Busy=1" ] || problem+=" summary counts changes '$summary', expected nAck=2 Busy=1;"
check "handshake recorded: nAck pulses low once, then Busy drops (sigrok-cli reads $vcd)" "$problem"
grep -v '^0 ' <<<"$events" | sed 's/^/      /'

want_watch=$'1\tnStrobe\t$037A\t0\tout\thigh
2\tD0\t$0378\t0\tout\tlow
3\tD1\t$0378\t1\tout\tlow
4\tD2\t$0378\t2\tout\thigh
5\tD3\t$0378\t3\tout\thigh
6\tD4\t$0378\t4\tout\thigh
7\tD5\t$0378\t5\tout\thigh
8\tD6\t$0378\t6\tout\tlow
9\tD7\t$0378\t7\tout\tlow
10\tnAck\t$0379\t6\tin\thigh
11\tBusy\t$0379\t7\tin\thigh
12\tPError\t$0379\t5\tin\tlow
13\tSelect\t$0379\t4\tin\thigh
14\tnAutoFd\t$037A\t1\tout\thigh
15\tnError\t$0379\t3\tin\thigh
16\tnInit\t$037A\t2\tout\thigh
17\tnSelectIn\t$037A\t3\tout\tlow
T\t10\tnAck\tlow
T\t10\tnAck\thigh
T\t11\tBusy\tlow'
watched=$(block handshake-watch stdout)
problem=''
[ "$(exitof handshake-watch)" = 0 ] || problem="exit status $(exitof handshake-watch);"
[ -z "$(block handshake-watch stderr)" ] || problem+=" stderr not empty;"
got_watch=$(sed -E $'s/^[0-9]+\\.[0-9]{6}\t/T\t/' <<<"$watched")
if [ "$got_watch" != "$want_watch" ]; then
    problem+=" other lines;"
    differences watch "$want_watch" "$got_watch"
fi
times=$(tail -n 3 <<<"$watched" | cut -f1 | xargs)
read -r first second third <<<"$times"
if [ -n "$third" ] && ! awk -v a="$first" -v b="$second" -v c="$third" 'BEGIN { exit !(a <= b && b == c) }'; then
    problem+=" change times $times out of order;"
fi
check "handshake watched: the same changes as lines, times in order" "$problem"

# --- The port's state between programs ---------------------------------------

problem=''
for name in state-mark-start state-drive state-drive-kept state-inputs state-inputs-kept \
    state-member state-member-left state-mark-end; do
    [ "$(exitof "$name")" = 0 ] || problem+=" $name exit status $(exitof "$name");"
    [ -z "$(block "$name" stderr)" ] || problem+=" $name said: $(block "$name" stderr);"
done
[ "$(block state-drive-kept stdout)" = low ] || problem+=" pin 14 not low in the next run;"
check "a control pin driven in one run keeps its level in the next" "$problem"

problem=''
kept=$(block state-inputs-kept stdout)
[ "$(head -n 1 <<<"$kept")" = 1 ] || problem+=" control bit 5 reads '$(head -n 1 <<<"$kept")';"
inputs=$(awk -F'\t' '$1 >= 2 && $1 <= 9 && $5 == "in"' <<<"$kept" | wc -l)
[ "$inputs" = 8 ] || problem+=" $inputs of the data pins 2-9 are inputs in 'pins';"
grep -q $'^14\tnAutoFd\t.*\tlow$' <<<"$kept" || problem+=" pin 14 not low beside them;"
check "the data direction survives between runs, and 'pins' shows the data pins as inputs" "$problem"
[ -n "$problem" ] && sed 's/^/      /' <<<"$kept"

problem=''
[ "$(block state-member stdout | xargs)" = "1 low" ] ||
    problem+=" the member found '$(block state-member stdout | xargs)', not '1 low';"
[ "$(block state-member-left stdout)" = "204 11001100" ] ||
    problem+=" root then read '$(block state-member-left stdout)', not the member's \$0C;"
check "a member of group lp continues where root left off, and root where the member did" "$problem"
block state-records stdout | sed 's/^/      /'

# QEMU's trace of the writes to the control register (offset 2) between the
# marks: at each claim the kernel writes its value twice (K: the device's
# initial state, then the interrupt enable ppdev sets), and the next write is
# the recorded one; the direction, when recorded, goes first. Interrupt
# enable (bit 4) is the kernel's and left out here.
# One process a line; K is the kernel's write at the claim.
want_trace='K 0C 0E
K 0E
K 0E 2E 2E
K 2C 2E
K 2C 2E 0E 0E 0C
K 0C
K 0C'
# Every write in QEMU's trace, once: "seconds offset value", the value in
# decimal as written.
port_writes=$work/port-writes.txt
awk '
    function hex(s,    v, i) {
        s = tolower(s); sub(/^0x/, "", s); v = 0
        for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
        return v
    }
    /parallel_ioport_write/ {
        split($0, at, "@"); split(at[2], t, ":")
        match($0, /addr 0x[0-9a-f]+/); addr = hex(substr($0, RSTART + 5, RLENGTH - 5))
        match($0, /val 0x[0-9a-f]+/); v = hex(substr($0, RSTART + 4, RLENGTH - 4))
        print t[1], addr, v
    }' "$trace" >"$port_writes" 2>/dev/null || : >"$port_writes"
# The control register's lines and direction (bits 0-3 and 5) as hex; bit 4,
# the interrupt enable, is the kernel's.
control_awk='function control(v) { v = v % 64; if (int(v / 16) % 2 == 1) v -= 16; return sprintf("%02X", v) }'

# "seconds value" for each control write between the marks.
writes=$(awk "$control_awk"'
    $2 == 0 && $3 == 167 { on = 1; next }
    $2 == 0 && $3 == 122 { exit }
    on && $2 == 2 { print $1, control($3) }' "$port_writes")
flat() { tr '\n' ' ' | xargs; }
want_flat=$(sed 's/^K/0C 0C/' <<<"$want_trace" | flat)
got_flat=$(cut -d' ' -f2 <<<"$writes" | flat)
problem=''
if [ ! -s "$trace" ]; then
    problem="QEMU wrote no trace"
elif [ "$got_flat" != "$want_flat" ]; then
    problem="other writes: '$got_flat', expected '$want_flat'"
fi
check "QEMU's trace: after each claim the recorded control value is the next write" "$problem"

# How long the kernel's value stands at each claim: from its write to ours,
# by QEMU's clock (host time of an emulated guest, so slower than hardware).
if [ -z "$problem" ]; then
    claims=$(sed 's/^K/K K/' <<<"$want_trace" |
        awk '{ for (i = 1; i <= NF; i++) if ($i == "K" && i == 1) print n + i; n += NF }')
    stands=$(for k in $claims; do
        sed -n "${k}p;$((k + 2))p" <<<"$writes" | cut -d' ' -f1 | xargs
    done | awk '{ printf "%.0f\n", ($2 - $1) * 1e6 }' | sort -n)
    echo "      the kernel's control value stood $(xargs <<<"$stands") us at the $(wc -l <<<"$stands") claims" \
        "(median $(sed -n "$(( ($(wc -l <<<"$stands") + 1) / 2 ))p" <<<"$stands") us)" |
        tee "$work/reset.txt"
fi
# --- Interrupts: another program strobes while lptport watches and records ------

expected_lpt+=" 11 22 33 44 55 66 77 88 9A"
watched=$(block irq-watch stdout)
problem=''
[ "$(exitof irq-watch)" = 0 ] || problem="exit status $(exitof irq-watch);"
[ -z "$(block irq-watch stderr)" ] || problem+=" stderr not empty: $(block irq-watch stderr);"
irqs=$(awk -F'\t' '$2 == "IRQ" { n += $3 } END { print n + 0 }' <<<"$watched")
pulses=$(awk -F'\t' '$3 == "nAck" && $4 == "low" && $1 ~ /\./ { n++ } END { print n + 0 }' <<<"$watched")
[ "$irqs" = 3 ] || problem+=" $irqs interrupts in IRQ lines, expected 3;"
[ "$pulses" = 3 ] || problem+=" $pulses nAck pulses, expected 3;"
if ! awk -F'\t' '$1 ~ /\./ { if ($1 + 0 < last) bad = 1; last = $1 + 0 } END { exit bad }' <<<"$watched"; then
    problem+=" times out of order;"
fi
check "interrupts watched: 3 strobed bytes, 3 nAck pulses, IRQ lines adding up to 3" "$problem"
grep -P '\tIRQ\t' <<<"$watched" | sed 's/^/      /'

problem=''
[ "$(exitof irq-record)" = 0 ] || problem="exit status $(exitof irq-record);"
summary=$(block irq-record stderr)
grep -qx 'interrupts (IRQ 7): 5' <<<"$summary" || problem+=" summary: $(tail -n 1 <<<"$summary"), expected 'interrupts (IRQ 7): 5';"
grep -Eq '^ *10 nAck +10$' <<<"$summary" || problem+=" nAck did not change 10 times;"
check "interrupts recorded: 5 strobed bytes give 5 interrupts" "$problem"

held=$(block info-held stdout)
problem=''
[ "$(exitof info-held)" = 0 ] || problem="exit status $(exitof info-held);"
grep -Eqx 'held by: ppdev0: lptport \(pid [0-9]+\)' <<<"$held" ||
    problem+=" $(grep '^held by' <<<"$held" || echo 'no held by line');"
grep -qx 'irq: 7' <<<"$held" || problem+=" no IRQ 7;"
grep -Eq '^access: not accessible: parport0 \(\$0378\) is held by another program \(ppdev0: lptport \(pid [0-9]+\)\)' <<<"$held" ||
    problem+=" $(grep '^access' <<<"$held");"
check "info on a held port names the program holding it" "$problem"

# --- watch --share: lptport drive gets in while another watches ----------------

problem=''
for n in 1 2 3 4; do
    [ "$(exitof "share-drive-$n")" = 0 ] ||
        problem+=" drive $n: exit status $(exitof "share-drive-$n"), $(block "share-drive-$n" stderr);"
done
[ "$(block share-overlap stdout)" = running ] || problem+=" the watch ended before the drives did;"
[ "$(exitof share-watch)" = 0 ] || problem+=" watch: exit status $(exitof share-watch);"
[ -z "$(block share-watch stderr)" ] || problem+=" watch: stderr $(block share-watch stderr);"
shared=$(block share-watch stdout)
levels=$(awk -F'\t' '$1 ~ /\./ && $2 == 2 { print $4 }' <<<"$shared" | xargs)
[ "$levels" = "high low high low" ] || problem+=" D0 seen '$levels', expected 'high low high low';"
# D0 is an output, read anew only after a gap: each change is at a gap's end.
if ! awk -F'\t' '$2 == "GAP" { end = $3; next } $1 ~ /\./ && $2 == 2 && $1 != end { bad = 1 }
        END { exit bad }' <<<"$shared"; then
    problem+=" a change of D0 not at the end of a gap;"
fi
if ! awk -F'\t' '$1 ~ /\./ { if ($1 + 0 < last) bad = 1; last = ($2 == "GAP" ? $3 : $1) + 0 }
        END { exit bad }' <<<"$shared"; then
    problem+=" times out of order;"
fi
check "watch --share: 4 lptport drives from other processes get the port, the watch shows each after a gap" "$problem"
# The watch ran until stopped: its time is that of the last line.
awk -F'\t' '$2 == "GAP" { n++; unseen += $3 - $1; if ($3 - $1 > longest) longest = $3 - $1; last = $3 }
    $2 == "IRQ" { irqs += $3 }
    $1 ~ /\./ && $2 != "GAP" { last = $1 }
    END { if (n) printf "      %d gaps, %.1f %% of the %.1f s watched unseen, longest %.1f ms; %d interrupts\n", n, 100 * unseen / last, last, 1000 * longest, irqs }' \
    <<<"$shared" | tee "$work/share.txt"

# --- The window beside lptport ------------------------------------------------

# A show answer's pins as "N DIRECTION LEVEL" lines; a pin whose table row
# says otherwise than the model is marked "table differs".
window_pins() { # case name
    block "$1" stdout | awk '
        $1 == "pin" {
            want_dir = $3 == "out" ? "Uit" : $3 == "in" ? "In" : ""
            want_level = $4 == "high" ? "Hoog" : $4 == "low" ? "Laag" : ""
            note = ($6 == want_dir && $7 == want_level) ? "" : " table differs"
            print $2, $3, $4 note
        }'
}
window_status() { block "$1" stdout | sed -n 's/^status //p'; }
window_errors() { block "$1" stdout | sed -n 's/^error //p'; }
# The data pins 2-9 as a byte's bits, D7 first: "out 10010110".
data_pins() { # case name
    window_pins "$1" | awk '$1 >= 2 && $1 <= 9 { dir[$1] = $2; bit[$1] = $3 == "high" ? 1 : 0 }
        END { d = dir[2]; for (p = 3; p <= 9; p++) if (dir[p] != d) d = "mixed"
              printf "%s ", d; for (p = 9; p >= 2; p--) printf "%s", bit[p]; print "" }'
}
pin_of() { window_pins "$1" | awk -v n="$2" '$1 == n { $1 = ""; print substr($0, 2) }'; }
answered() { # case name...: the problems of the window's answers
    local name
    for name in "$@"; do
        [ "$(exitof "$name")" = 0 ] || echo -n " $name not answered (exit $(exitof "$name"));"
        [ -z "$(window_errors "$name")" ] || echo -n " $name: $(window_errors "$name" | xargs);"
        ! window_pins "$name" | grep -q 'table differs' ||
            echo -n " $name: the table differs from the model: $(window_pins "$name" | grep 'table differs' | xargs);"
    done
}
ran() { # case name...: the problems of lptport runs that must succeed
    local name
    for name in "$@"; do
        [ "$(exitof "$name")" = 0 ] || echo -n " $name exit status $(exitof "$name");"
        [ -z "$(block "$name" stderr)" ] || echo -n " $name said: $(block "$name" stderr | xargs);"
    done
}

problem=$(ran window-drive window-out window-inputs window-outputs)
[ "$(block window-start stdout)" = ready ] || problem+=" the window did not start: $(block window-start stdout | xargs);"
check "lptport's commands succeed while the window reads the port live" "$problem"

problem=$(answered window-first window-sees-drive window-sees-out window-sees-inputs)
[ "$(pin_of window-sees-drive 14)" = "out low" ] ||
    problem+=" after 'drive 14 low' pin 14 is '$(pin_of window-sees-drive 14)';"
[ "$(data_pins window-sees-out)" = "out 10010110" ] ||
    problem+=" after 'out \$378 10010110' the data pins are '$(data_pins window-sees-out)';"
[ "$(data_pins window-sees-inputs | cut -d' ' -f1)" = in ] ||
    problem+=" after 'set \$37A 5' the data pins are '$(data_pins window-sees-inputs)';"
[ "$(pin_of window-sees-inputs 14)" = "out low" ] ||
    problem+=" beside the inputs pin 14 is '$(pin_of window-sees-inputs 14)';"
for name in window-first window-sees-drive window-sees-out window-sees-inputs; do
    [ -z "$(window_status "$name")" ] || problem+=" $name status: $(window_status "$name");"
done
check "the connector window shows each lptport command's effect at its next reading" "$problem"

holder=$(block window-holder stdout)
problem=$(answered window-held window-after-held)$(ran window-held-lptport)
[ "$(exitof window-holder)" = 0 ] && [ -n "$holder" ] && [ "$holder" != none ] ||
    problem+=" the kernel named no holder ('$holder');"
# The holder named as the kernel names it, with the program behind it.
want_held="De poort is in gebruik door een ander programma \($holder: lptport \(pid [0-9]+\)\); lezen wacht tot hij vrij is\."
grep -Eqx "$want_held" <<<"$(window_status window-held)" ||
    problem+=" the window said '$(window_status window-held)', not '$want_held';"
[ -z "$(window_status window-after-held)" ] ||
    problem+=" once free it still says '$(window_status window-after-held)';"
[ "$(data_pins window-after-held)" = "out 01100110" ] && [ "$(pin_of window-after-held 14)" = "out high" ] ||
    problem+=" once free it shows data '$(data_pins window-after-held)', pin 14 '$(pin_of window-after-held 14)'," \
        "not what the other program left (out 01100110, pin 14 high);"
check "while another program holds the port the window names it, then shows what it left" "$problem"

problem=$(answered window-press window-sees-press)$(ran window-press-kept)
[ "$(data_pins window-sees-press)" = "out 11000011" ] ||
    problem+=" the window shows data '$(data_pins window-sees-press)' after its own command;"
[ "$(block window-press-kept stdout)" = "195 11000011" ] ||
    problem+=" lptport then read '$(block window-press-kept stdout)', not 195;"
check "a main-window command runs through the session on the free port" "$problem"

# QEMU's trace between the window's data writes D9 and 9D (the last such
# pair; the bench writes every byte before): only the window runs, live, with
# 0E recorded for the control register. A claim that gives the control lines
# the kernel's value for a moment shows as a control write of another value.
window_writes=$(awk "$control_awk"'
    $2 == 0 && $3 == 217 { on = 1; delete seen; next }
    $2 == 0 && $3 == 157 && on {
        on = 0; last = ""
        for (k in seen) last = last k "x" seen[k] " "
        next
    }
    on && $2 == 2 { seen[control($3)]++ }
    END { print last }' "$port_writes" | xargs -n 1 | sort | xargs)
readings=$(block window-cpu stdout | awk '$1 == "readings" { print $2 }')
problem=''
if [ "${readings:-0}" -lt 10 ]; then
    problem="the window made ${readings:-no} live readings in the period;"
elif tr ' ' '\n' <<<"$window_writes" | grep -v '^$' | grep -qv '^0Ex'; then
    problem="control writes by value: $window_writes (only 0E expected);"
fi
check "the window's live readings leave the recorded control value alone (QEMU's trace)" "$problem"
[ -n "$problem" ] || echo "      control writes by value over $readings readings: ${window_writes:-none}"

problem=''
for name in window-quit window-virtual-start window-virtual-quit; do
    [ "$(exitof "$name")" = 0 ] || problem+=" $name exit status $(exitof "$name");"
done
[ "$(block window-virtual-start stdout)" = ready ] || problem+=" the virtual port's window did not start;"
check "the windows end cleanly, on the port and on the virtual port" "$problem"
block window-quit stderr | sort | uniq -c | sed 's/^ */      window: /'

# --- monitor beside lptport drive --------------------------------------------------
problem=''
[ "$(exitof monitor-start)" = 0 ] || problem+=" monitor did not start: $(block monitor-start stdout | head -n 3 | xargs);"
for name in monitor-drive-low monitor-drive-high; do
    [ "$(exitof "$name")" = 0 ] || problem+=" $name exit status $(exitof "$name"): $(block "$name" stderr | xargs);"
done
for name in monitor-sees-low monitor-sees-high; do
    [ "$(exitof "$name")" = 0 ] ||
        problem+=" $name: pin 2 is shown as '$(block "$name" stdout | grep -E '^ .   2 D0' | xargs)';"
done
check "lptport drive from another process succeeds while monitor runs, and monitor shows its effect" "$problem"
problem=''
[ "$(exitof monitor-held)" = 0 ] ||
    problem+=" while watch held the port it said '$(block monitor-held stdout | sed -n 20p | xargs)';"
[ "$(exitof monitor-after-held)" = 0 ] ||
    problem+=" once free it said '$(block monitor-after-held stdout | sed -n 20p | xargs)';"
check "while another program holds the port monitor names it, then reads again" "$problem"
problem=''
[ "$(exitof monitor-quit)" = 0 ] || problem=" exit status $(exitof monitor-quit): $(block monitor-quit stderr | xargs);"
check "monitor quits on q" "$problem"
echo "--- monitor's CPU in the guest (one emulated core, claim per reading)"
block monitor-cpu stdout | awk '{ v[$1] = $2; v[$3] = $4; v[$5] = $6 }
    END {
        if (v["hz"] + 0 == 0 || v["seconds"] + 0 == 0) { print "monitor: no figure"; exit }
        printf "monitor open, live on the ppdev port: %.2f %% of the core over %d s\n",
            100 * v["ticks"] / v["hz"] / v["seconds"], v["seconds"]
    }' | tee "$work/monitor-cpu.txt"

# --- Timed runs: a pulse train, wait for the printer, a recorded run -----------

# The train: after the marks BB and E2, every write to the data register up
# to the next other value is one of its edges, "seconds value".
train=$(awk '$2 == 0 {
        if (on) { if ($3 == 226 || $3 == 227) print $1, $3; else exit }
        else if (previous == 187 && $3 == 226) on = 1
        previous = $3
    }' "$port_writes")
problem=''
[ "$(exitof timed-pulse-train)" = 0 ] || problem+=" exit status $(exitof timed-pulse-train);"
grep -Eqx 'lptport: 50 pulses of 1 ms every 2 ms; narrowest pulse [0-9.]+ ms, gap [0-9.]+ ms, mean period [0-9.]+ ms; latest edge [^;]* late.*' \
    <<<"$(block timed-pulse-train stderr)" || problem+=" it said '$(block timed-pulse-train stderr)';"
edges=$(grep -c . <<<"$train" || true)
[ "$edges" = 100 ] || problem+=" $edges writes of D0 in QEMU's trace, expected 100 (2 x 50);"
values=$(cut -d' ' -f2 <<<"$train" | xargs)
want_values=$(for _ in $(seq 50); do printf '227 226 '; done | xargs)
[ "$values" = "$want_values" ] || problem+=" not alternating high, low from low, ending low: $(head -c 80 <<<"$values")...;"
check "pulse train: exactly its 100 edges in QEMU's trace, alternating, ending where it began" "$problem"
block timed-pulse-train stderr | sed 's/^/      /'
if [ "$edges" -gt 2 ]; then
    awk '$2 == 227 { if (first == "") first = $1; last = $1; n++ }
        END { printf "      rises in the trace span %.3f ms for %d periods of 2 ms asked (%.3f ms)\n",
              (last - first) * 1000, n - 1, (n - 1) * 2 }' <<<"$train" | tee "$work/pulse-train.txt"
fi

# The train beside a busy loop: edges come late, yet in QEMU's trace (its
# own clock, microseconds) no pulse is under 1 ms and no gap under 2 ms.
busy_train=$(awk '$2 == 0 {
        if (on) { if ($3 == 226 || $3 == 227) print $1, $3; else exit }
        else if (previous == 170 && $3 == 226) on = 1
        previous = $3
    }' "$port_writes")
problem=''
[ "$(exitof timed-pulse-busy)" = 0 ] || problem+=" exit status $(exitof timed-pulse-busy);"
busy_summary=$(block timed-pulse-busy stderr)
grep -Eqx 'lptport: 200 pulses of 1 ms every 3 ms; narrowest pulse [0-9.]+ ms, gap [0-9.]+ ms, mean period [0-9.]+ ms; latest edge [^;]* late.*' \
    <<<"$busy_summary" || problem+=" it said '$busy_summary';"
edges=$(grep -c . <<<"$busy_train" || true)
[ "$edges" = 400 ] || problem+=" $edges writes of D0 in QEMU's trace, expected 400 (2 x 200);"
# "narrow pulses, short gaps, narrowest pulse, narrowest gap, span" in
# microseconds. The trace's stamps are whole microseconds, cut off, so an
# interval read from two of them can show up to 1 us short.
measured_shape=$(awk '{ t = $1 * 1e6 }
    $2 == 227 { if (fall != "") { g = t - fall; if (g < 1999) short++; if (ng == "" || g < ng) ng = g }
                if (first == "") first = t; rise = t }
    $2 == 226 && rise != "" { w = t - rise; if (w < 999) narrow++; if (nw == "" || w < nw) nw = w; fall = t }
    END { printf "%d %d %.0f %.0f %.0f\n", narrow, short, nw, ng, fall - first }' <<<"$busy_train")
read -r narrow short narrowest shortest span <<<"$measured_shape"
[ "$narrow" = 0 ] && [ "$short" = 0 ] ||
    problem+=" in QEMU's trace $narrow pulses under 1 ms and $short gaps under 2 ms;"
check "pulse train beside a busy loop: every edge in QEMU's trace, none narrower than asked, the summary as documented" "$problem"
sed 's/^/      /' <<<"$busy_summary"
late=$(sed -n 's/.*late, \([0-9]*\) more than.*/\1/p' <<<"$busy_summary")
printf '      in the trace: narrowest pulse %s us, gap %s us; %s late edges; span %.3f ms, 598 ms asked (first rise to last fall)\n' \
    "$narrowest" "$shortest" "${late:-0}" "$(awk -v s="$span" 'BEGIN { print s / 1000 }')" | tee "$work/pulse-busy.txt"

expected_lpt+=" 41 42"
problem=''
[ "$(exitof timed-wait-printer)" = 0 ] || problem+=" exit status $(exitof timed-wait-printer);"
grep -Eqx 'lptport: 1 pulse of 5 µs \(measured [0-9.]+ µs\); latest edge [^;]* late.*' \
    <<<"$(block timed-wait-printer stderr)" || problem+=" it said '$(block timed-wait-printer stderr)';"
# A fifth field: the period and the longest gap, and how it was seen.
grep -Eqx $'[0-9]+\\.[0-9]{6}\t10\tnAck\thigh(\t.*a reading every 1 ms, longest gap between two readings .*)?' \
    <<<"$(block timed-wait-printer stdout)" ||
    problem+=" wait printed '$(block timed-wait-printer stdout)';"
check "wait sees QEMU's printer answer a strobe that pulse gave (nAck rising)" "$problem"

vcd=$work/run.vcd
block timed-record-run file >"$vcd"
problem=''
[ "$(exitof timed-record-run)" = 0 ] || problem="exit status $(exitof timed-record-run): $(block timed-record-run stderr | xargs);"
summary=$(block timed-record-run stderr)
# QEMU's port keeps its IRQ raised from a control write with nInit high,
# nSelectIn low and nStrobe high while interrupts are enabled until the next
# status read, and raises it again at every write meanwhile; its I/O APIC
# delivers an edge-triggered interrupt at every raise. So this run makes 4,
# none of them read away before wait: at 'out $37A 00001100', at the data
# byte, and at the strobe's two edges. The 5 samples are the recording's
# first and last reads and wait's three.
interrupts=$(sed -n 's/^interrupts (IRQ 7): \([0-9]*\)$/\1/p' <<<"$summary")
[ "$interrupts" = 4 ] ||
    problem+=" summary: '$(grep '^interrupts' <<<"$summary")', expected 'interrupts (IRQ 7): 4';"
grep -Eq '^5 samples in ' <<<"$summary" || problem+=" $(head -n 1 <<<"$summary"), expected 5 samples;"
changes=$(awk '/^ *[0-9]+ [A-Za-z0-9]+ +[0-9]+$/ && ($1 == 1 || $1 == 10 || $1 == 11 || $1 == 16) { print $2 "=" $3 }' <<<"$summary" | xargs)
[ "$changes" = "nStrobe=2 nAck=2 Busy=2 nInit=2" ] || problem+=" changes '$changes';"
# The pins of the strobe and the answer, in sigrok-cli's reading.
events=$(sigrok_events "$vcd" | grep -E ' pin(1_nStrobe|10_nAck|11_Busy|16_nInit) |end$')
want_events='0 pin1_nStrobe 1
0 pin10_nAck 1
0 pin11_Busy 0
0 pin16_nInit 1
A pin16_nInit 0
B pin16_nInit 1
C pin1_nStrobe 0
D pin1_nStrobe 1
E pin11_Busy 1
F pin10_nAck 0
G pin10_nAck 1
G pin11_Busy 0
H end'
if [ "$(shape <<<"$events")" != "$want_events" ]; then
    problem+=" sigrok-cli reads another sequence;"
    differences vcd "$want_events" "$(shape <<<"$events")"
fi
check "a recorded run (--record): the reset, the strobe pulse, the answer, ${interrupts:-no} interrupts (sigrok-cli reads $vcd)" "$problem"
grep -v '^0 ' <<<"$events" | sed 's/^/      /'

# CPU of wait and watch in the guest: a figure to read, not a verdict.
echo "--- wait and watch in the guest (one emulated core)"
cpu_share() { # case name -> "CPU WALL" in seconds
    block "$1" stdout | awk '
        function s(t,    m) { m = t; sub(/m.*/, "", m); sub(/^[0-9]+m/, "", t); sub(/s$/, "", t); return m * 60 + t }
        $1 == "times" { cpu = s($2) + s($3) }
        $1 == "wall" { wall = $3 - $2 }
        END { printf "%.2f %.2f\n", cpu, wall }'
}
{
    read -r cpu wall <<<"$(cpu_share timed-cpu-wait)"
    echo "wait never met, TIMEOUT 10 s: ${cpu} s CPU in ${wall} s ($(awk -v c="$cpu" -v w="$wall" 'BEGIN { printf "%.0f", (w > 0 ? 100 * c / w : 0) }') % of the core), exit $(exitof timed-cpu-wait)"
    read -r cpu wall <<<"$(cpu_share timed-cpu-wait-10ms)"
    echo "the same with --every 10ms: ${cpu} s CPU in ${wall} s ($(awk -v c="$cpu" -v w="$wall" 'BEGIN { printf "%.0f", (w > 0 ? 100 * c / w : 0) }') % of the core)"
    read -r cpu wall <<<"$(cpu_share timed-cpu-start)"
    echo "the same for 0.01 s (starting and ending): ${cpu} s CPU in ${wall} s"
    read -r cpu wall <<<"$(cpu_share timed-cpu-watch)"
    echo "watch, 5 s: ${cpu} s CPU in ${wall} s ($(awk -v c="$cpu" -v w="$wall" 'BEGIN { printf "%.0f", (w > 0 ? 100 * c / w : 0) }') % of the core)"
    echo "record, 5 s (the sampler of watch and wait): $(block timed-cpu-record stderr | head -n 1)"
    echo "the guest's clock source: $(block timed-clocksource stdout)"
} | tee "$work/timed-cpu.txt"
problem=''
[ "$(exitof timed-cpu-wait)" = 1 ] || problem+=" the wait that is never met ended with $(exitof timed-cpu-wait);"
grep -Eqx 'lptport: pin 13 \(Select\) did not go low within 10 s, a reading every 1 ms, longest gap between two readings .*' \
    <<<"$(block timed-cpu-wait stderr)" ||
    problem+=" it said '$(block timed-cpu-wait stderr)';"
[ "$(exitof timed-cpu-watch)" = 0 ] && [ "$(exitof timed-cpu-record)" = 0 ] ||
    problem+=" watch or record failed;"
check "a wait never met ends after its TIMEOUT with status 1; watch and record run their time" "$problem"

# wait on nAck with the port's interrupt, while another program strobes.
problem=''
[ "$(exitof irq-wait-cpu)" = 0 ] || problem+=" exit status $(exitof irq-wait-cpu): $(block irq-wait-cpu stderr | xargs);"
grep -Eq $'^[0-9]+\\.[0-9]{6}\t10\tnAck\thigh' <<<"$(block irq-wait-cpu stdout)" ||
    problem+=" wait printed '$(block irq-wait-cpu stdout | head -n 1)';"
irq_wait_cpu=$(awk '$1 == "ticks" { printf "%.2f", 100 * $2 / $4 / $6 }' <<<"$(block irq-wait-cpu stdout)")
check "wait on nAck sleeps until the interrupt of a strobe by another program (${irq_wait_cpu:-?} % of the guest's processor while waiting)" "$problem"

# From a strobe's end (another program's write of nStrobe high) to lptport's
# out after its wait saw nAck rise, in QEMU's trace: the default period
# against --every 0. Each strobe is marked by its data byte C1.
latency() { # which run: 1 or 2
    awk -v run="$1" '
        $2 == 0 && $3 == 193 { if (!armed) strobes++; armed = 1; next }
        $2 == 2 && armed == 1 && $3 % 2 == 1 { armed = 2; next }
        $2 == 2 && armed == 2 && $3 % 2 == 0 { end = $1; armed = 0; waiting = 1; next }
        $2 == 0 && ($3 == 64 || $3 == 66) && waiting {
            waiting = 0
            if (int((strobes - 1) / 100) + 1 == run) printf "%.0f\n", ($1 - end) * 1e6
        }' "$port_writes" | sort -n
}
latency_figures() { # microseconds, one a line
    awk '{ v[NR] = $1 } END {
        if (NR == 0) { print "none"; exit }
        printf "%d strobes answered, median %d us, p99 %d us, longest %d us", NR, v[int((NR + 1) / 2)], v[int(NR * 0.99 + 0.999)], v[NR] }'
}
problem=''
for run in latency-default latency-every-0; do
    [ "$(exitof "$run")" = 0 ] || problem+=" $run: exit status $(exitof "$run"): $(block "$run" stderr | head -n 1);"
    [ "$(block "$run" stdout | grep -c $'\t10\tnAck\thigh')" = 100 ] ||
        problem+=" $run: $(block "$run" stdout | grep -c $'\t10\tnAck\thigh') of 100 waits met;"
done
check "100 strobes by another program, each answered by wait and the next command's write" "$problem"
{
    echo "      from a strobe to the next command's write, in QEMU's trace:"
    echo "      at the default period: $(latency 1 | latency_figures)"
    echo "      with --every 0:        $(latency 2 | latency_figures)"
} | tee "$work/latency.txt"
expected_lpt+="$(for _ in $(seq 200); do printf ' C1'; done)"

# Every byte strobed out of the guest's port, in order, and nothing else.
want_lpt=$(echo "$expected_lpt" | tr 'a-f' 'A-F' | xargs)
got_lpt=$(od -An -v -tx1 "$lpt" 2>/dev/null | tr 'a-f' 'A-F' | xargs)
if [ "$got_lpt" = "$want_lpt" ]; then
    echo "ok    bytes in the host's chardev file: ${got_lpt:-(none)}"
else
    failures=$((failures + 1))
    echo "FAIL  bytes in the host's chardev file: '${got_lpt}', expected '${want_lpt}'"
fi

# --- Programs through liblpttest --------------------------------------------------
# "seconds value" of the data writes of the last run of the values given, in
# order, in QEMU's trace.
data_run() { # decimal values
    awk -v want="$*" 'BEGIN { n = split(want, w, " ") }
        $2 == 0 { t[++k] = $1; v[k] = $3
            if (k >= n) { ok = 1; for (i = 1; i <= n; i++) if (v[k - n + i] != w[i]) ok = 0
                if (ok) { out = ""; for (i = 1; i <= n; i++) out = out t[k - n + i] " " w[i] "\n" } } }
        END { printf "%s", out }' "$port_writes"
}
# Microseconds from each write of a run to the next.
widths() { awk 'NR > 1 { printf "%.0f ", ($1 - t) * 1e6 } { t = $1 }' | xargs; }
if [ -n "$install_from" ]; then
    problem=''
    [ "$(exitof capi-trigger)" = 0 ] ||
        problem+=" exit status $(exitof capi-trigger): $(block capi-trigger stderr | head -n 1);"
    # The mark C3, the trigger's 3C for 2 ms, C3 again.
    run=$(data_run 195 60 195)
    [ -n "$run" ] || problem+=" no C3 3C C3 among the data writes in QEMU's trace;"
    width=$(widths <<<"$run" | cut -d' ' -f2)
    [ -z "$run" ] || [ "${width:-0}" -ge 1999 ] || problem+=" the trigger ${width} us wide in the trace, 2 ms asked;"
    check "a C program built against the installed header and pkg-config file: its 2 ms trigger in QEMU's trace" "$problem"
    echo "      in the trace: ${width:-no} us; it said: $(block capi-trigger stdout)"
    [ "$(exitof capi-rate)" = 0 ] || check "the C library's write rate in the guest" " exit status $(exitof capi-rate): $(block capi-rate stderr | head -n 1)"
fi
if [ -n "$python" ]; then
    # The same script through pyparallel and lpttest.parallel: what each
    # read, and what each put on the wire (each register's values in order,
    # a write that changed nothing left out; the control register's lines and
    # direction only, as above).
    wire() { # which run between the marks E7 and 7E: 1 or 2
        awk -v want="$1" "$control_awk"'
            $2 == 0 && $3 == 231 && !on { run++; on = 1; next }
            $2 == 0 && $3 == 126 && on { on = 0; next }
            on && run == want { v = $2 == 2 ? control($3) : sprintf("%02X", $3)
                if (last[$2] != v) print "offset " $2 " " v; last[$2] = v }' "$port_writes"
    }
    problem=''
    for module in pyparallel lpttest; do
        [ "$(exitof "parallel-$module")" = 0 ] ||
            problem+=" $module: exit status $(exitof "parallel-$module"): $(block "parallel-$module" stderr | tail -n 1);"
    done
    [ "$(block parallel-pyparallel stdout)" = "$(block parallel-lpttest stdout)" ] ||
        problem+=" they read differently:$(differences 'pyparallel<  lpttest>' "$(block parallel-pyparallel stdout)" "$(block parallel-lpttest stdout)" | head -n 8 | tr '\n' ';')"
    [ -n "$(wire 1)" ] || problem+=" no writes of pyparallel's between the marks;"
    [ "$(wire 1)" = "$(wire 2)" ] ||
        problem+=" they wrote differently:$(differences 'pyparallel<  lpttest>' "$(wire 1)" "$(wire 2)" | head -n 8 | tr '\n' ';')"
    check "one script through pyparallel and lpttest.parallel: the same readings, the same writes in QEMU's trace" "$problem"
    echo "      $(block parallel-lpttest stdout | wc -l) readings, $(wire 2 | wc -l) writes that changed a register"

    problem=''
    [ "$(exitof python-trigger)" = 0 ] ||
        problem+=" exit status $(exitof python-trigger): $(block python-trigger stderr | tail -n 1);"
    # The mark D1, 41 for 5 ms, D1, 42 for 5 ms, D1.
    run=$(data_run 209 65 209 66 209)
    [ -n "$run" ] || problem+=" no D1 41 D1 42 D1 among the data writes in QEMU's trace;"
    read -r _ first gap second <<<"$(widths <<<"$run")"
    [ -z "$run" ] || { [ "${first:-0}" -ge 4999 ] && [ "${second:-0}" -ge 4999 ]; } ||
        problem+=" the triggers ${first} and ${second} us wide in the trace, 5 ms asked;"
    check "two 5 ms triggers from Python, the second asked while the first was high: both whole in QEMU's trace" "$problem"
    echo "      in the trace: ${first:-no} us and ${second:-no} us, ${gap:-no} us between; it said: $(block python-trigger stdout | head -n 1)"

    [ "$(exitof python-rate)" = 0 ] || check "the Python package's write rate in the guest" " exit status $(exitof python-rate): $(block python-rate stderr | tail -n 1)"
    [ "$(exitof python-start)" = 0 ] || check "the Python package's first write in the guest" " exit status $(exitof python-start): $(block python-start stderr | tail -n 1)"
    {
        echo "      writes per second on the guest's port (medians of 9 rounds of 2000):"
        read -r _ held _ shared _ bare _ ratio <<<"$(block capi-rate stdout)"
        py=$(block python-rate stdout)
        echo "      C through the library, claim held: ${held:-?}; shared: ${shared:-?}; a bare PPWDATA loop: ${bare:-?}; held/bare ${ratio:-?} (goal 0.9)"
        awk -v p="${py:-0}" -v c="${held:-0}" 'BEGIN { printf "      Python port.data = x, claim held: %.0f, %.3f of C through the library (goal 0.5)\n", p, (c > 0 ? p / c : 0) }'
        block python-start stdout | awk '{ printf "      from the interpreter'"'"'s start to its end: %.2f s; to the first write through lpttest: %.2f s (/proc/uptime, 10 ms steps)\n", $3 - $2, $6 - $5 }'
    } | tee "$work/programs.txt"
fi

echo "--- ppdev_bench in the guest (PortIn/PortOut through the layer vs bare ioctl)"
block bench stdout | tee "$work/bench.txt"
block bench stderr >&2
bench_exit=$(exitof bench)
if [ "$bench_exit" != 0 ]; then
    failures=$((failures + 1))
    echo "FAIL  ppdev_bench exited with ${bench_exit:-no result}"
fi

# CPU of the window's process with the connector window open and live, the
# windows left alone, from getrusage over the request's time. Emulated, so
# slower than hardware, and only shown.
echo "--- the connector window's CPU in the guest (one emulated core)"
cpu_line() { # label, case name
    block "$2" stdout | awk -v label="$1" '
        { v[$1] = $2 }
        END {
            if (v["readings"] + 0 == 0 || v["wall_ms"] + 0 == 0) { printf "%-34s no figure\n", label; exit }
            printf "%-34s %6.1f %% of the core, %5.2f ms CPU a reading, %d readings in %.1f s\n", label,
                100 * v["cpu_ms"] / v["wall_ms"], v["cpu_ms"] / v["readings"], v["readings"], v["wall_ms"] / 1000
        }'
}
{
    cpu_line "ppdev port (claim per reading)" window-cpu
    cpu_line "virtual port" window-virtual-cpu
} | tee "$work/connector-cpu.txt"

echo "e2e: ${#names[@]} cases, the handshake and the windows, $failures failures"
[ "$failures" -eq 0 ]
