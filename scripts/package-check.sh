#!/usr/bin/env bash
# Builds the Debian packages and checks them: lintian, the AppStream and
# desktop entry validators, then an install with apt-get and the programs, man
# pages, completion and modules-load file as installed, a C program built with
# pkg-config against the installed library and the Python package under
# Debian's interpreter. The packages are removed again at the end, also when
# a check fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/package.sh
debs=(build-pkg/*.deb)
deb=$(ls build-pkg/lpttest_*.deb)
version=$(dpkg-deb -f "$deb" Version)
packages=(lpttest liblpttest1 liblpttest-dev python3-lpttest)
[ "${#debs[@]}" = "${#packages[@]}" ] ||
    { echo "package-check: expected the packages ${packages[*]}, built: ${debs[*]}" >&2; exit 1; }
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)

fail() {
    echo "package-check: $*" >&2
    exit 1
}
step() {
    echo "== $*"
}

step "lintian (fails on errors)"
lintian --fail-on error --display-info "${debs[@]}"
# The library's package is named after its SONAME and says so in its shlibs.
lib=$(ls build-pkg/liblpttest1_*.deb)
grep -q 'liblpttest\.so\.1 -> liblpttest\.so\.1\.' <<<"$(dpkg-deb -c "$lib")" || fail "liblpttest1 holds no liblpttest.so.1"
grep -qx "liblpttest 1 liblpttest1 (>= $version)" <<<"$(dpkg-deb -I "$lib" shlibs)" ||
    fail "liblpttest1's shlibs: $(dpkg-deb -I "$lib" shlibs 2>&1)"

step "metainfo and desktop entry as packaged"
tree=$(mktemp -d)
removeTree() { rm -rf "$tree"; }
trap removeTree EXIT
dpkg-deb -x "$deb" "$tree"
appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.metainfo.xml
# Also finds the desktop entry the metainfo launches.
appstreamcli validate-tree --no-net "$tree"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$tree"/usr/share/applications/*.desktop
fi

# Container images often keep dpkg from unpacking man pages (a path-exclude in
# /etc/dpkg/dpkg.cfg.d); there ours are let through, so that man finds them.
dpkgOptions=()
if grep -qs '^path-exclude=*/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
    echo "This machine's dpkg leaves out man pages; letting lpttest's through."
    dpkgOptions=(-o "DPkg::Options::=--path-include=/usr/share/man/man1/lpt*")
fi

step "install with apt-get"
remove() {
    local installed=()
    for p in "${packages[@]}"; do
        if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
            installed+=("$p")
        fi
    done
    [ ${#installed[@]} -eq 0 ] ||
        "${sudo[@]}" apt-get purge -y -o DPkg::Lock::Timeout=300 "${installed[@]}" >/dev/null
}
trap 'remove; removeTree' EXIT
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --reinstall \
    --no-install-recommends -o DPkg::Lock::Timeout=300 "${dpkgOptions[@]}" "${debs[@]/#/./}"

step "installed programs"
[ "$(/usr/bin/lptport --version)" = "lptport $version" ] || fail "lptport --version"
# The full start of the window program up to its options: needs the platform
# plugins the package depends on.
[ "$(QT_QPA_PLATFORM=offscreen /usr/bin/lpttest --version)" = "Lpttest $version" ] ||
    fail "lpttest --version"
/usr/bin/lptport --virtual status | grep -qx "Driver Running" || fail "lptport --virtual status"

step "man pages, completion, modules-load file, metainfo"
for page in lptport lpttest; do
    [ "$(man -w "$page")" = "/usr/share/man/man1/$page.1.gz" ] || fail "man -w $page"
done
completion=/usr/share/bash-completion/completions/lptport
[ -f "$completion" ] || fail "no $completion"
bash -c '. /usr/share/bash-completion/bash_completion && __load_completion lptport &&
    complete -p lptport' | grep -q '_lptport' || fail "the completion does not load"
modules=/usr/lib/modules-load.d/lpttest.conf
grep -qx parport_pc "$modules" && grep -qx ppdev "$modules" || fail "$modules"
appstreamcli validate --no-net /usr/share/metainfo/*lpttest*.metainfo.xml

step "the library from a C program and from Python, as installed"
work=$(mktemp -d)
trap 'remove; removeTree; rm -rf "$work"' EXIT
cat >"$work/prog.c" <<'C'
#include <lpttest.h>
#include <stdio.h>
int main(void) {
    lpt_port *port;
    unsigned char status;
    if (lpt_open_virtual(LPT_VIRTUAL_LOOPBACK, NULL, 0, &port) != LPT_OK ||
        lpt_write(port, LPT_DATA, 0x01) != LPT_OK || lpt_read(port, LPT_STATUS, &status) != LPT_OK)
        return 1;
    printf("%02X\n", status);
    return lpt_close(port);
}
C
# shellcheck disable=SC2046 # the flags are words
cc -o "$work/prog" "$work/prog.c" $(pkg-config --cflags --libs lpttest) || fail "cc with pkg-config"
# D0 reaches nError (status bit 3) through the plug.
(cd "$work" && XDG_RUNTIME_DIR=$work ./prog) | grep -qx '.[89A-F]' || fail "the C program"
(cd "$work" && XDG_RUNTIME_DIR=$work /usr/bin/python3 -c '
import lpttest, lpttest.parallel
assert lpttest.__file__.startswith("/usr/lib/python3/dist-packages/"), lpttest.__file__
with lpttest.Port.virtual("loopback") as port:
    port.drive(2, True)
    assert port.pin(15)
') || fail "python3 -c 'import lpttest' as installed"
[ -f /usr/lib/python3/dist-packages/lpttest/py.typed ] || fail "no py.typed installed"

step "remove"
remove
[ ! -e /usr/bin/lptport ] && [ ! -e "$completion" ] || fail "files left after removal"
[ ! -e /usr/lib/python3/dist-packages/lpttest ] || fail "the Python package left after removal"
echo "package-check: ${debs[*]} passed"
