#!/usr/bin/env bash
# The shared library exports exactly the names of the public interface.
set -euo pipefail
lib="$1"; expected="$2"
# Sanitizer runtimes add their own bookkeeping names; they are not ours.
actual=$(nm -DC --defined-only "$lib" | awk '{ $1=""; $2=""; sub(/^  /, ""); print }' |
  grep -v -E '^(__asan|__odr_asan|__ubsan|__tsan|__sanitizer)' | sort -u)
if ! diff <(sort -u "$expected") <(echo "$actual"); then
  echo "exported names differ from the interface (< expected, > exported)"
  exit 1
fi
