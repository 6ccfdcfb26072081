#!/usr/bin/env bash
# OxmLib2.dll exports exactly the names the POSIX build's shared library
# exports, spelled with Windows' types: a HANDLE (void*) where the POSIX
# build has a descriptor (int), long long for the 64-bit integers, and for
# size_t unsigned int in a 32-bit build (unsigned long long in a 64-bit one).
#   exported_symbols.sh DLL POSIX-LIST TRIPLET
set -euo pipefail
dll="$1"; expected="$2"; triplet="$3"
# -n: the names in the table have no leading underscore to strip, also on
# 32-bit.
actual=$("$triplet-objdump" -p "$dll" |
  awk '/^\[Ordinal\/Name Pointer\] Table/ { table = 1; next } table && /^\t\[/ { print $NF } table && /^$/ { table = 0 }' |
  "$triplet-c++filt" -n | sort -u)
size_t=long; [ "$triplet" != i686-w64-mingw32 ] || size_t=int
windows=$(sed -E -e "s/^(OxmProbeBytes|OxmParseLayout|OxmParseAudioChunk)\(void const\*, unsigned long,/\1(void const*, unsigned $size_t,/" \
  -e 's/\blong\b/long long/g' -e 's/^OxmFile::OxmFile\(int\)$/OxmFile::OxmFile(void*)/' \
  -e 's/^OxmFile::GetNoFrames\(int\)$/OxmFile::GetNoFrames(void*)/' -e 's/^BuildOxmFile\(int,/BuildOxmFile(void*,/' \
  "$expected" | sort -u)
if ! diff <(echo "$windows") <(echo "$actual"); then
  echo "exported names differ from the interface (< expected, > exported)"
  exit 1
fi
