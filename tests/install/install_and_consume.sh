#!/usr/bin/env bash
# Installs the build into a scratch prefix, checks the layout, builds an
# outside program against the package and runs it without LD_LIBRARY_PATH.
set -euo pipefail
build="$1"; source="$2"
scratch=$(mktemp -d "$build/install-test-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for f in include/OxmFile.h lib/libOxmLib2.so lib/cmake/OxmLib2/OxmLib2Config.cmake lib/pkgconfig/oxmlib2.pc; do
  [ -e "$scratch/prefix/$f" ] || { echo "missing from the install: $f"; exit 1; }
done
unset LD_LIBRARY_PATH
cmake -S "$source/tests/install/consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$scratch/prefix" \
  -DCMAKE_INSTALL_RPATH_USE_LINK_PATH=ON -DCMAKE_BUILD_RPATH="$scratch/prefix/lib" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
"$scratch/consumer/consumer" "$scratch"
PKG_CONFIG_PATH="$scratch/prefix/lib/pkgconfig" pkg-config --cflags --libs oxmlib2 | grep -q -- "-lOxmLib2"
