#!/usr/bin/env bash
# Builds the Debian package and checks it: lintian, the AppStream and desktop
# entry validators, then an install with apt-get and the programs, man pages,
# completion and modules-load file as installed. The package is removed again
# at the end, also when a check fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/package.sh
debs=(build-pkg/*.deb)
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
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
lintian --fail-on error --display-info "$deb"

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
    if dpkg-query -W -f='${Status}' lpttest 2>/dev/null | grep -q 'ok installed'; then
        "${sudo[@]}" apt-get purge -y -o DPkg::Lock::Timeout=300 lpttest >/dev/null
    fi
}
trap 'remove; removeTree' EXIT
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --reinstall \
    --no-install-recommends -o DPkg::Lock::Timeout=300 "${dpkgOptions[@]}" "./$deb"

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

step "remove"
remove
[ ! -e /usr/bin/lptport ] && [ ! -e "$completion" ] || fail "files left after removal"
echo "package-check: $deb passed"
