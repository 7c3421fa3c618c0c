#!/usr/bin/env bash
# Builds the Debian package in build-pkg/ and prints its path:
#   bash scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh pkg

# Debian's compiler and linker flags, hardening included, as a Debian build
# gets them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DLPT_BUILD_TESTS=OFF -DLPT_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build build-pkg -j2

rm -f build-pkg/*.deb
(cd build-pkg && cpack -G DEB >/dev/null)
deb=$(ls build-pkg/*.deb)
echo "Package: $deb"
