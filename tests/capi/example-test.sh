#!/usr/bin/env bash
# The README's C program, built as a user builds it: against the library,
# header and pkg-config file installed under a prefix of their own, then run
# on the virtual port. The CMake package config is found the same way.
#   example-test.sh BUILD_DIR README
set -euo pipefail
build=$1 readme=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
for component in liblpttest liblpttest-dev; do
    cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null
done

# The block after the marker line.
awk '/<!-- c-example -->/ { marked = 1; next }
     marked && /^```c$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside' "$readme" >"$work/prog.c"
lines=$(wc -l <"$work/prog.c")
((lines > 5)) || { echo "FAIL: no C example after <!-- c-example --> in $readme"; exit 1; }

PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name lpttest.pc)")
export PKG_CONFIG_PATH
cd "$work"
# shellcheck disable=SC2046 # the flags are words
cc -Wall -Wextra -Werror -o prog prog.c $(pkg-config --cflags --libs lpttest)
LD_LIBRARY_PATH=$(pkg-config --variable=libdir lpttest) XDG_RUNTIME_DIR=$work ./prog
echo "the README's example ($lines lines) built and ran"

mkdir cmake-user
cat >cmake-user/CMakeLists.txt <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(user LANGUAGES C)
find_package(lpttest 1 REQUIRED)
add_executable(prog ../prog.c)
target_link_libraries(prog PRIVATE lpttest::lpttest)
CMAKE
cmake -S cmake-user -B cmake-build -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build cmake-build >/dev/null
XDG_RUNTIME_DIR=$work cmake-build/prog
echo "find_package(lpttest) built it too"
