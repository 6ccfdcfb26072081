#!/usr/bin/env bash
# Installs the build into a scratch prefix, checks the layout, builds an
# outside program against the package (through CMake and through
# pkg-config) and runs it and the installed tool without LD_LIBRARY_PATH.
# Then moves the whole prefix elsewhere: pkg-config must follow it.
set -euo pipefail
build="$1"; source="$2"
scratch=$(mktemp -d "$build/install-test-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for f in include/OxmFile.h lib/libOxmLib2.so lib/cmake/OxmLib2/OxmLib2Config.cmake lib/pkgconfig/oxmlib2.pc \
         bin/oxm share/man/man1/oxm.1; do
  [ -e "$scratch/prefix/$f" ] || { echo "missing from the install: $f"; exit 1; }
done
unset LD_LIBRARY_PATH
cmake -S "$source/tests/install/consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$scratch/prefix" \
  -DCMAKE_INSTALL_RPATH_USE_LINK_PATH=ON -DCMAKE_BUILD_RPATH="$scratch/prefix/lib" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
"$scratch/consumer/consumer" "$scratch"

# The installed tool runs from its own run path and makes a clip it can read back.
"$scratch/prefix/bin/oxm" --version | grep -q "^oxm (OxmLib2) "
"$scratch/prefix/bin/oxm" demo "$scratch" >/dev/null
"$scratch/prefix/bin/oxm" check --quiet "$scratch/oxm-demo.oxm" >/dev/null

# A consumer built with nothing but what pkg-config gives, from wherever the
# prefix lies now.
consume_with_pkg_config() {
  local prefix="$1" out="$2"
  local flags libdir
  flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs oxmlib2)
  libdir=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --variable=libdir oxmlib2)
  [ "$(cd "$libdir" && pwd -P)" = "$(cd "$prefix/lib" && pwd -P)" ] ||
    { echo "pkg-config gives libdir $libdir for a prefix at $prefix"; exit 1; }
  # shellcheck disable=SC2086
  c++ -std=c++17 "$source/tests/install/consumer/main.cpp" -o "$out" $flags -Wl,-rpath,"$libdir"
  mkdir -p "$scratch/run-$(basename "$out")"
  "$out" "$scratch/run-$(basename "$out")"
}
consume_with_pkg_config "$scratch/prefix" "$scratch/pc-consumer"
mv "$scratch/prefix" "$scratch/moved"
consume_with_pkg_config "$scratch/moved" "$scratch/pc-consumer-moved"
