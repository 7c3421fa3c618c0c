#!/usr/bin/env bash
# Installs the Debian packages that are missing for the named purposes:
#   scripts/deps.sh run     build and start the window
#   scripts/deps.sh test    build and run every test (includes run)
#   scripts/deps.sh shot    picture the window and time its start under Xvfb
#   scripts/deps.sh pkg     build the Debian package and check it
set -euo pipefail

build=(cmake ninja-build g++ pkg-config)
# libedit-dev: the prompt's line editing; libncurses-dev: lptport monitor.
build+=(libedit-dev libncurses-dev)
# qt6-tools-dev: Qt6LinguistTools for CMake; qt6-l10n-tools: lupdate, lrelease.
window=(qt6-base-dev qt6-tools-dev qt6-l10n-tools libgl-dev fonts-dejavu-core fonts-dejavu-extra)
# fontconfig: fc-match finds the fonts that the QEMU guest's windows get.
# python3-*: the Python package's tests under Debian's interpreter, its offline
# pip install (venv, pip, setuptools), and pyparallel to compare it with.
tests=(python3 python3-pytest python3-venv python3-pip python3-setuptools python3-parallel
       libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
       qemu-system-x86 busybox-static cpio bash-completion sigrok-cli time fontconfig
       gtkwave xvfb xauth)
shot=(xvfb xauth x11-utils imagemagick openbox gtkwave xdotool)
pkg=(dpkg-dev file binutils lintian appstream desktop-file-utils man-db bash-completion)

wanted=("${build[@]}" "${window[@]}")
for purpose in "$@"; do
    case "$purpose" in
    run) ;;
    test) wanted+=("${tests[@]}") ;;
    shot) wanted+=("${shot[@]}") ;;
    pkg) wanted+=("${pkg[@]}") ;;
    *) echo "deps.sh: unknown purpose '$purpose' (run, test, shot, pkg)" >&2; exit 2 ;;
    esac
done

missing=()
for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$pkg")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
