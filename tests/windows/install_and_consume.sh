#!/usr/bin/env bash
# The Windows install: installs the build into a scratch prefix, checks the
# layout, builds an outside program against the package with the same
# toolchain and runs it under Wine, with the prefix's bin folder on Wine's
# PATH as an installed DLL would be found.
#   install_and_consume.sh BUILD SOURCE TOOLCHAIN TRIPLET [WINE...]
# WINE is the command that runs a Windows program (a loader and the
# arguments before the program's); without it the program is not run.
set -euo pipefail
build="$(cd "$1" && pwd)"; source="$2"; toolchain="$3"; triplet="$4"
wine=("${@:5}")
scratch=$(mktemp -d "$build/install-test-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/OxmLib2.dll lib/libOxmLib2.dll.a include/OxmFile.h lib/cmake/OxmLib2/OxmLib2Config.cmake \
  lib/pkgconfig/oxmlib2.pc bin/oxmrun.exe bin/Morvik.dll bin/oxm.exe; do
  [ -e "$prefix/$f" ] || { echo "missing from the install: $f"; exit 1; }
done
# The programs import only the system's DLLs and ours (and, on 32-bit, the
# compiler's run time installed beside them).
for f in "$prefix"/bin/*.exe "$prefix"/bin/OxmLib2.dll "$prefix"/bin/Morvik.dll; do
  for dll in $("$triplet-objdump" -p "$f" | awk '/DLL Name:/ { print $3 }'); do
    case "$dll" in
      KERNEL32.dll | msvcrt.dll | OxmLib2.dll | Morvik.dll) ;;
      *) [ -e "$prefix/bin/$dll" ] || { echo "$(basename "$f") needs $dll, which is not installed"; exit 1; } ;;
    esac
  done
done
# The consumer takes the compiler's run time as the library does: linked in
# on 64-bit, from the DLLs installed beside the library on 32-bit.
runtime=""
case "$triplet" in x86_64-*) runtime=-static ;; esac
cmake -S "$source/tests/install/consumer" -B "$scratch/consumer" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DOxmLib2_DIR="$prefix/lib/cmake/OxmLib2" -DCMAKE_EXE_LINKER_FLAGS="$runtime" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" pkg-config --cflags --libs oxmlib2 | grep -q -- "-lOxmLib2"
# Wine's drive Z: is the root of the file system.
windows_path() { local p="${1//\//\\}"; echo "Z:$p"; }
# Wine may start its own background services from this run; they must not
# keep the test's output open, so the program writes to a file.
if [ ${#wine[@]} -gt 0 ]; then
  status=0
  WINEDEBUG=-all WINEPATH="$(windows_path "$prefix/bin")" "${wine[@]}" "$scratch/consumer/consumer.exe" \
    "$(windows_path "$scratch")" </dev/null >"$scratch/consumer.out" 2>&1 || status=$?
  cat "$scratch/consumer.out"
  exit $status
fi
