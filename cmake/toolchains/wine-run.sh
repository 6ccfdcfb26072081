#!/bin/sh
# Runs a Windows program under Wine: the emulator CMake and CTest start the
# cross-built programs through (test discovery at build time, the tests).
#   wine-run.sh WINE PROGRAM [ARGUMENTS...]
# Wine now and then fails to start a program at all: it exits at once with a
# failure, having printed nothing. Such a start is tried again, twice at
# most; a program that ran and printed anything keeps its result. Its output
# is passed on when it ends.
wine=$1
shift
out=$(mktemp) || exit 2
err=$(mktemp) || exit 2
trap 'rm -f "$out" "$err"' EXIT
tries=0
while :; do
  WINEDEBUG=-all "$wine" "$@" >"$out" 2>"$err"
  status=$?
  tries=$((tries + 1))
  if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$tries" -ge 3 ]; then
    break
  fi
  echo "wine-run.sh: $1 did not start (status $status, no output); trying again" >&2
done
cat "$out"
cat "$err" >&2
exit "$status"
