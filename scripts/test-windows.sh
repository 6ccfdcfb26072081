#!/usr/bin/env bash
# The Windows builds: installs what is missing, cross-builds the outside
# libraries from Debian's sources (cached outside the tree, see
# scripts/windows/build-deps.sh), builds the 64-bit and the 32-bit library,
# launcher and tool with mingw-w64, runs the 64-bit suite under Wine and
# checks both installs. 32-bit programs cannot start on these machines, so
# the 32-bit build is compiled, linked and installed, not run.
#   scripts/test-windows.sh            builds in build-win64/ and build-win32/
# OXM_DEPS_CACHE moves the library cache; OXM_WINDOWS_CMAKE_ARGS adds
# arguments to both configure steps, with @TRIPLET@ standing for the build's
# target triplet.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
cores=$(nproc)
jobs=$((cores < 4 ? cores : 4))
wine=/usr/lib/wine/wine64
step_start=$SECONDS
step() {  # prints the time of the step that just ended
  echo "-- windows: $1: $((SECONDS - step_start)) s"
  step_start=$SECONDS
}

# Packages: the cross compilers, nasm for libjpeg-turbo's vector code, zlib
# for Windows, Wine's 64-bit loader, dpkg-source for the source packages.
packages=(build-essential cmake pkg-config g++-mingw-w64-x86-64 g++-mingw-w64-i686 nasm libz-mingw-w64-dev
  wine64 dpkg-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q || true
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
# Source packages of the same suites as the system's own entries.
if [ -z "$(apt-cache showsrc libjpeg-turbo 2>/dev/null)" ]; then
  src_list=/etc/apt/sources.list.d/oxmlib2-deb-src.sources
  if [ -e /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $sudo tee "$src_list" >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list 2>/dev/null | sed 's/^deb /deb-src /' |
      $sudo tee /etc/apt/sources.list.d/oxmlib2-deb-src.list >/dev/null
  fi
  $sudo apt-get update -q
fi
step "packages"

scripts/windows/build-deps.sh x86_64-w64-mingw32 i686-w64-mingw32
step "outside libraries (cached in ${OXM_DEPS_CACHE:-$HOME/.cache/oxmlib2-deps})"

extra_args() {  # triplet
  local args="${OXM_WINDOWS_CMAKE_ARGS:-}"
  echo "${args//@TRIPLET@/$1}"
}
read -r -a extra <<<"$(extra_args x86_64-w64-mingw32)"
cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchains/x86_64-w64-mingw32.cmake" \
  -DOXM_BUILD_TESTS=ON "${extra[@]}" >/dev/null
# One Wine server for the whole run (test discovery at build time too),
# started before any program with its output detached: a server that a test
# program started would hold that test's output open for as long as it runs.
export WINEPREFIX="$source_dir/build-win64/wineprefix" WINEARCH=win64 WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
/usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
# Wine's background services start here, detached too, not with the first
# test program.
"$wine" wineboot --init </dev/null >/dev/null 2>&1 || true
cmake --build build-win64 -j "$jobs"
step "64-bit build"

# The 32-bit build without its tests: their discovery would have to start
# them.
read -r -a extra <<<"$(extra_args i686-w64-mingw32)"
cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchains/i686-w64-mingw32.cmake" \
  -DOXM_BUILD_TESTS=OFF "${extra[@]}" >/dev/null
cmake --build build-win32 -j "$jobs"
tests/windows/exported_symbols.sh build-win32/bin/OxmLib2.dll tests/install/exported_symbols.txt i686-w64-mingw32
tests/windows/install_and_consume.sh build-win32 "$source_dir" \
  "$source_dir/cmake/toolchains/i686-w64-mingw32.cmake" i686-w64-mingw32
step "32-bit build, exports and install (not run)"

export OXM_TEST_DIR="$source_dir/build-win64"
# A program that Wine fails to start ends in a few milliseconds with no
# output at all (seen about once in 800 starts with many at a time); such a
# test is run once more. A test that fails twice fails the suite.
ctest --test-dir build-win64 --output-on-failure -j "$jobs" --repeat until-pass:2
step "64-bit suite under Wine"
