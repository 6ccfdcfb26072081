#!/usr/bin/env bash
# Runs the playout benchmark (and fio beside it, which the benchmark starts)
# on emulated block devices with a real latency per request, as a playout
# server's disks have and this machine's own disk does not show:
#   latency  a FUSE file (bench/playout/latency_device.c) that answers every
#            read and write after OXM_LATENCY_US microseconds (default 1000),
#            passing through to a file on a private tmpfs; a loop device with
#            direct I/O over it (so each block request is one FUSE request);
#            ext4 on the loop device, the clips on ext4.
#   sector4k the same stack with the loop device's logical sector 4096 bytes
#            (losetup --sector-size 4096): the same latency, so that a reader
#            that falls back to the page cache there is measured against the
#            same device as one that does not.
# Every mount, loop device, FUSE daemon and tmpfs file made here is removed
# on exit, on failure and on Ctrl-C. Needs root; without it (or without
# /dev/fuse, fio, mkfs.ext4, the fuse3 headers) it says why and exits 0.
#   bench/playout/latency_device.sh [BUILD_DIR]   (default build-bench)
# The environment:
#   OXM_LATENCY_US=N        delay per request in microseconds (default 1000)
#   OXM_LATENCY_DEVICES=... which devices, in order (default "latency sector4k")
#   OXM_PLAYOUT_CLIPS, _FRAMES, _ROUNDS, _SHORT as for the playout benchmark;
#                           _SHORT defaults to 1 here (the sweep would take an
#                           hour at 1 ms a request). The tmpfs file is sized
#                           to the clips: CLIPS x FRAMES records of 1.26 MB,
#                           plus room for ext4.
#   CC                      the C compiler for the FUSE daemon (default cc)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build-bench}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac

skip() {
  echo "latency device: skipped: $*"
  exit 0
}
[ "$(id -u)" -eq 0 ] || skip "needs root (tmpfs and ext4 mounts, loop devices, a FUSE mount)"
[ -c /dev/fuse ] || skip "no /dev/fuse"
[ -e /dev/loop-control ] || skip "no loop devices (/dev/loop-control)"
for tool in fio mkfs.ext4 losetup pkg-config "${CC:-cc}"; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/install-deps.sh)"
done
pkg-config --exists fuse3 || skip "the fuse3 headers are not installed (libfuse3-dev)"

delay="${OXM_LATENCY_US:-1000}"
[[ "$delay" =~ ^[0-9]+$ ]] && [ "$delay" -le 10000000 ] || { echo "OXM_LATENCY_US=$delay: microseconds, please" >&2; exit 2; }
clips="${OXM_PLAYOUT_CLIPS:-32}"
frames="${OXM_PLAYOUT_FRAMES:-24}"
[[ "$clips" =~ ^[0-9]+$ && "$frames" =~ ^[0-9]+$ ]] || { echo "OXM_PLAYOUT_CLIPS and _FRAMES: counts, please" >&2; exit 2; }
[ "$clips" -ge 1 ] && [ "$clips" -le 256 ] && [ "$frames" -ge 1 ] && [ "$frames" -le 2000 ] ||
  { echo "OXM_PLAYOUT_CLIPS 1..256 and OXM_PLAYOUT_FRAMES 1..2000 here (the device lives in memory)" >&2; exit 2; }
export OXM_PLAYOUT_SHORT="${OXM_PLAYOUT_SHORT:-1}"
[ "$OXM_PLAYOUT_SHORT" != 0 ] || unset OXM_PLAYOUT_SHORT

# A frame record of the benchmark's clips (625 lines, key, sound) is 2461
# sectors; each clip adds its header block. ext4 needs its journal, tables
# and some slack besides.
record=$((2461 * 512))
clipBytes=$(( (frames * record + 1048576) * clips ))
deviceMiB=$(( clipBytes * 11 / 10 / 1048576 + 160 ))

work="$(mktemp -d /tmp/oxm-latency.XXXXXX)"
# What is set up, in order, undone last first: "mount:DIR", "loop:DEVICE",
# "fuse:PID:FILE" (the daemon ends when its file is unmounted).
made=()
teardown() {
  local i entry pid
  for ((i = ${#made[@]} - 1; i >= 0; i--)); do
    entry=${made[i]}
    case "$entry" in
      mount:*) umount "${entry#mount:}" || umount -l "${entry#mount:}" ;;
      loop:*) losetup -d "${entry#loop:}" ;;
      fuse:*)
        entry=${entry#fuse:}
        pid=${entry%%:*}
        umount "${entry#*:}" || kill "$pid"
        wait "$pid"
        ;;
    esac
  done
  made=()
}
cleanup() {
  local status=$?
  set +e
  cd /
  teardown 2>/dev/null
  rm -rf "$work"
  return $status
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The FUSE daemon, built here so that the benchmark build needs no fuse3.
"${CC:-cc}" -std=c11 -D_GNU_SOURCE -O2 -Wall -Wextra -Werror $(pkg-config --cflags fuse3) \
  "$here/latency_device.c" -o "$work/latency_device" $(pkg-config --libs fuse3) -lpthread

bench="$build/bench/playout/playout_bench"
if [ ! -x "$bench" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOXM_BUILD_TESTS=OFF -DOXM_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" -j "${OXM_BENCH_JOBS:-2}" --target playout_bench
fi

# Waits (up to 10 s) until the FUSE file at $1 is mounted.
waitForMount() {
  local i
  for i in $(seq 100); do
    if findmnt -n "$1" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  echo "the FUSE file $1 did not appear" >&2
  return 1
}

# Makes one device in $work/$1 (sector size $2), runs the benchmark on it and
# takes it down again.
runOn() {
  local name=$1 sector=$2 dir="$work/$1" loop
  mkdir -p "$dir/memory" "$dir/clips"
  mount -t tmpfs -o "size=$((deviceMiB + 16))m,mode=0700" "oxm-latency-$name" "$dir/memory"
  made+=("mount:$dir/memory")
  truncate -s "${deviceMiB}M" "$dir/memory/device"
  touch "$dir/file"
  # In the background SIGINT is ignored, which the daemon keeps: on Ctrl-C
  # the device stays up until what lies on it is taken down.
  "$work/latency_device" "$dir/memory/device" "$dir/file" "$delay" &
  made+=("fuse:$!:$dir/file")
  waitForMount "$dir/file"
  loop="$(losetup --find --show --direct-io=on --sector-size "$sector" "$dir/file")"
  made+=("loop:$loop")
  # Every table written now: ext4 would otherwise fill them lazily while the
  # benchmark runs, and those writes would queue beside its reads.
  mkfs.ext4 -q -F -N 1024 -E lazy_itable_init=0,lazy_journal_init=0,nodiscard "$loop"
  mount -o noatime "$loop" "$dir/clips"
  made+=("mount:$dir/clips")
  echo "== device $name: $loop, logical sector $(blockdev --getss "$loop") bytes," \
    "direct I/O $(cat "/sys/block/${loop#/dev/}/loop/dio"), $delay us a request, ${deviceMiB} MiB"
  (cd "$dir/clips" && "$bench" </dev/null)
  # Down again before the next device, so that one device's memory is held at a time.
  teardown
}

echo "latency device: $clips clips of $frames frames, $delay us a request"
for device in ${OXM_LATENCY_DEVICES:-latency sector4k}; do
  case "$device" in
    latency) runOn latency 512 ;;
    sector4k) runOn sector4k 4096 ;;
    *) echo "OXM_LATENCY_DEVICES: latency or sector4k, not $device" >&2; exit 2 ;;
  esac
done
