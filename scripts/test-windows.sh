#!/usr/bin/env bash
# The Windows builds: installs what is missing, cross-builds the outside
# libraries from Debian's sources (cached outside the tree, see
# scripts/windows/build-deps.sh), builds the 64-bit and the 32-bit library,
# launcher and tool with mingw-w64, checks both installs and runs both
# suites under Wine: the 64-bit one under the system's Wine, the 32-bit one
# under bookworm's 32-bit Wine in a root of its own through qemu-i386 (these
# machines refuse 32-bit code; see scripts/windows/wine32-root.sh and
# cmake/toolchains/wine32-namespace.sh).
#   scripts/test-windows.sh            builds in build-win64/ and build-win32/
# OXM_DEPS_CACHE moves the library cache, OXM_WINE32_CACHE the root's,
# OXM_JOBS sets the parallel jobs (at most 4 by default);
# OXM_WINDOWS_CMAKE_ARGS adds arguments to both configure steps, with
# @TRIPLET@ standing for the build's target triplet. The 32-bit suite runs
# whole on 4 cores or more; on fewer, only its programs that cross the DLL's
# boundary and the file seam (tests/windows, flat, clip, launcher), unless
# OXM_WIN32_SUITE=whole: measured on 2 cores, the whole suite through
# qemu-i386 takes a cold run of .ci/run past an hour (README, "CI").
#
# It changes this machine's apt sources: where apt knows no source packages
# yet, it adds a deb-src entry beside each of the system's deb entries (in
# /etc/apt/sources.list.d/oxmlib2-deb-src.list) and updates apt's lists.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/apt.sh
source_dir=$PWD
cores=$(nproc)
jobs="${OXM_JOBS:-$((cores < 4 ? cores : 4))}"
wine=/usr/lib/wine/wine64
step_start=$SECONDS
step() {  # prints the time of the step that just ended
  echo "-- windows: $1: $((SECONDS - step_start)) s"
  step_start=$SECONDS
}

# Packages: the cross compilers, nasm for libjpeg-turbo's vector code and
# zlib for Windows; Wine's 64-bit loader; dpkg-dev for the source packages;
# debootstrap, zstd and file for the 32-bit root; ccache for both cross
# builds.
apt_install_missing build-essential cmake pkg-config g++-mingw-w64-x86-64 g++-mingw-w64-i686 nasm \
  libz-mingw-w64-dev wine64 dpkg-dev debootstrap zstd file ccache
# Source packages of the same suites as the system's own entries.
[ -n "$(apt-cache showsrc libjpeg-turbo 2>/dev/null)" ] || apt_add_deb_src
step "packages"

scripts/windows/build-deps.sh x86_64-w64-mingw32 i686-w64-mingw32
step "outside libraries (cached in ${OXM_DEPS_CACHE:-$HOME/.cache/oxmlib2-deps})"

extra_args() {  # triplet
  local args="${OXM_WINDOWS_CMAKE_ARGS:-}"
  echo "${args//@TRIPLET@/$1}"
}
source "$source_dir/scripts/lib/ccache.sh"

# The 32-bit root, unpacked anew into build-win32/ (and left there for runs
# by hand): no mount of it is ever made in this namespace, only in the
# namespaces of its programs, so it can be removed like any folder once no
# program of it runs.
root32="$source_dir/build-win32/wine32-root"
prefix32="$source_dir/build-win32/wineprefix"
in_root32() {  # program arguments...: runs a program of the root
  WINEPREFIX="$prefix32" WINEARCH=win64 WINEDEBUG=-all \
    "$source_dir/cmake/toolchains/wine32-namespace.sh" "$root32" "$source_dir" "$@"
}
prefix64="$source_dir/build-win64/wineprefix"
stop_wine() {
  WINEPREFIX="$prefix64" /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  if [ -x "$root32/usr/lib/wine/wineserver64" ]; then
    in_root32 /usr/lib/wine/wineserver64 -k </dev/null >/dev/null 2>&1 || true
    in_root32 /usr/lib/wine/wineserver64 -w </dev/null >/dev/null 2>&1 || true
  fi
}
trap stop_wine EXIT
stop_wine
if findmnt -rn -o TARGET | grep -q "^$root32"; then
  echo "something is mounted under $root32; not removing it" >&2
  exit 1
fi
rm -rf --one-file-system "$root32" "$root32.qemu-i386"
mkdir -p build-win32
scripts/windows/wine32-root.sh "$root32"
step "32-bit Wine root (cached in ${OXM_WINE32_CACHE:-$HOME/.cache/oxmlib2-wine32})"

read -r -a extra <<<"$(extra_args x86_64-w64-mingw32)"
cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchains/x86_64-w64-mingw32.cmake" \
  -DOXM_BUILD_TESTS=ON "${launcher[@]}" "${extra[@]}" >/dev/null
# One Wine server for each build, for the whole run (test discovery at build
# time too), started before any program with its output detached: a server
# that a test program started would hold that test's output open for as long
# as it runs. Wine's background services start here, detached too, not with
# the first test program.
export WINEDEBUG=-all
mkdir -p "$prefix64" "$prefix32"
WINEPREFIX="$prefix64" WINEARCH=win64 /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1
WINEPREFIX="$prefix64" WINEARCH=win64 "$wine" wineboot --init </dev/null >/dev/null 2>&1 || true
# The 32-bit prefix is a 64-bit one with its 32-bit half: the server and the
# services are native 64-bit programs, only the tests go through qemu-i386.
in_root32 /usr/lib/wine/wineserver64 -p </dev/null >/dev/null 2>&1
in_root32 /usr/lib/wine/wine64 wineboot --init </dev/null >/dev/null 2>&1 || true
step "Wine servers and services"

WINEPREFIX="$prefix64" cmake --build build-win64 -j "$jobs"
step "64-bit build"

read -r -a extra <<<"$(extra_args i686-w64-mingw32)"
cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchains/i686-w64-mingw32.cmake" \
  -DOXM_BUILD_TESTS=ON -DOXM_WINE32_ROOT="$root32" "${launcher[@]}" "${extra[@]}" >/dev/null
WINEPREFIX="$prefix32" WINEARCH=win64 cmake --build build-win32 -j "$jobs"
tests/windows/exported_symbols.sh build-win32/bin/OxmLib2.dll tests/install/exported_symbols.txt i686-w64-mingw32
WINEPREFIX="$prefix32" tests/windows/install_and_consume.sh build-win32 "$source_dir" \
  "$source_dir/cmake/toolchains/i686-w64-mingw32.cmake" i686-w64-mingw32 "$source_dir/build-win32/wine32-run.sh"
step "32-bit build (tests found through qemu-i386), exports, install and an outside program run"

# No test is run twice: a failure is the test's own. (A program that Wine
# fails to start is started again by cmake/toolchains/wine-run.sh.)
WINEPREFIX="$prefix64" OXM_TEST_DIR="$source_dir/build-win64" \
  ctest --test-dir build-win64 --output-on-failure -j "$jobs"
step "64-bit suite under Wine"

suite32="${OXM_WIN32_SUITE:-}"
[ -n "$suite32" ] || { [ "$cores" -ge 4 ] && suite32=whole || suite32=boundary; }
if [ "$suite32" = whole ]; then
  echo "-- windows: the whole 32-bit suite runs"
  dirs32=(build-win32)
else
  echo "-- windows: on $cores cores the 32-bit suite runs only its programs of tests/windows, flat, clip and" \
    "launcher (the DLL's boundary and the file seam): run whole under qemu-i386 on fewer than 4 cores it takes" \
    "a cold run of .ci/run past an hour (the README's CI figures); OXM_WIN32_SUITE=whole runs all"
  dirs32=(build-win32/tests/windows build-win32/tests/flat build-win32/tests/clip build-win32/tests/launcher)
fi
for dir in "${dirs32[@]}"; do
  WINEPREFIX="$prefix32" OXM_TEST_DIR="$source_dir/build-win32" \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
step "32-bit suite under 32-bit Wine through qemu-i386 ($suite32)"
