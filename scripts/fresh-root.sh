#!/usr/bin/env bash
# Runs the README's two commands where a newcomer would: in a newly
# bootstrapped, minimal Debian root (debootstrap --variant=minbase) that has
# never seen the project. A clean checkout of HEAD is copied in and, as root
# inside it, `scripts/demo.sh` runs, then `scripts/test.sh`, exactly as the
# README writes them. Any failure fails the script and says which command.
#   scripts/fresh-root.sh                 the README's two commands
#   scripts/fresh-root.sh 'CMD' ...       these commands instead, in order (for
#                                         example 'OXM_BENCH_MIN_TIME=0.01 scripts/bench.sh')
# Run as root. The Debian source is the one this machine's apt uses (its
# sources files); the suite is bookworm (OXM_ROOT_SUITE to change it).
#
# Kept between runs, in ${OXM_ROOT_CACHE:-~/.cache/oxmlib2-root}:
#   base-<suite>-<arch>-<date>.tar.gz  the bootstrapped base, before any project
#                                      package; one a day, older ones removed
#   archives/   apt's downloads of the root, which starts with this machine's
#               own (/var/cache/apt/archives), linked in, not downloaded again
#   ccache/     the compiler cache of the root's builds (OXM_ROOT_CCACHE=0: none)
# OXM_WERROR in the environment reaches the builds inside. OXM_ROOT_REV names
# the commit copied in (default HEAD).
#
# Everything mounted into the root (/proc, /dev, /dev/pts, /dev/shm, the
# compiler cache) is unmounted on every way out, and the root is removed only
# when nothing is mounted under it.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
suite=${OXM_ROOT_SUITE:-bookworm}
cache=${OXM_ROOT_CACHE:-$HOME/.cache/oxmlib2-root}
use_ccache=${OXM_ROOT_CCACHE:-1}
rev=$(git rev-parse --verify "${OXM_ROOT_REV:-HEAD}^{commit}")
host_archives=/var/cache/apt/archives
commands=("$@")
[ ${#commands[@]} -gt 0 ] || commands=(scripts/demo.sh scripts/test.sh)

[ "$(id -u)" -eq 0 ] || { echo "fresh-root: run as root (it bootstraps, mounts and chroots)" >&2; exit 2; }
source scripts/lib/apt.sh
apt_install_missing debootstrap

sources=$(apt_sources)
mirror=$(apt_archive "$suite")
if [ -z "$mirror" ]; then
  echo "fresh-root: this machine's apt has no source for $suite (in /etc/apt/sources.list or sources.list.d)" >&2
  exit 2
fi
# The root's apt takes the same suites from the same sources as this machine
# (the release, its updates and its security suite), so it gets the versions
# this machine has downloaded already.
root_sources=$(awk -v s="$suite" '$2 == s || index($2, s "-") == 1' <<<"$sources" | sed 's/^/deb /')

arch=$(dpkg --print-architecture)
mkdir -p "$cache/archives/partial"
root=$(mktemp -d "$cache/root.XXXXXX")
chmod 755 "$root" # the root's own /: its apt downloads as the user _apt
mounts=()

# Links the package files of one folder into another, keeping those it has
# (copies where the two are not on one file system).
link_debs() {
  local from=$1 to=$2
  compgen -G "$from/*.deb" >/dev/null || return 0
  cp -l -n "$from"/*.deb "$to/" 2>/dev/null || cp -n "$from"/*.deb "$to/"
}

cleanup() {
  local status=$? i
  set +e
  # Keep what the root downloaded for the next run: the files with one link,
  # which came neither from this machine's apt nor from the cache.
  if [ -d "$root/var/cache/apt/archives" ]; then
    find "$root/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -links 1 -exec mv -n -t "$cache/archives" {} +
  fi
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}"
  done
  if findmnt -rn -o TARGET | grep -q "^$root/"; then
    echo "fresh-root: still mounted under $root, left in place:" >&2
    findmnt -rn -o TARGET | grep "^$root/" >&2
    [ "$status" -ne 0 ] || status=1
  else
    rm -rf --one-file-system "$root"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mount_in_root() { # TYPE SOURCE TARGET [OPTIONS]
  mkdir -p "$root/$3"
  mount -t "$1" ${4:+-o "$4"} "$2" "$root/$3"
  mounts+=("$root/$3")
}

# The base: bootstrapped once a day, then unpacked from its tarball.
step_start=$SECONDS
base="$cache/base-$suite-$arch-$(date -u +%Y%m%d).tar.gz"
if [ -f "$base" ]; then
  tar -xzf "$base" -C "$root"
  echo "-- fresh root: base unpacked from ${base/#"$HOME"/\~} in $((SECONDS - step_start)) s"
else
  link_debs "$host_archives" "$cache/archives"
  include=()
  [ "$use_ccache" = 0 ] || include=(--include=ccache)
  if ! debootstrap --variant=minbase "${include[@]}" --cache-dir="$cache/archives" "$suite" "$root" "$mirror" \
      >"$cache/debootstrap.log" 2>&1; then
    tail -n 30 "$cache/debootstrap.log" >&2
    echo "fresh-root: debootstrap of $suite from $mirror failed (log: $cache/debootstrap.log)" >&2
    exit 1
  fi
  tar -czf "$base.$$.part" -C "$root" . && mv "$base.$$.part" "$base"
  find "$cache" -maxdepth 1 -name "base-$suite-$arch-*.tar.gz" ! -path "$base" -delete
  echo "-- fresh root: bootstrapped $suite ($arch) from $mirror in $((SECONDS - step_start)) s"
fi

step_start=$SECONDS
printf '%s\n' "$root_sources" >"$root/etc/apt/sources.list"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The root is thrown away after the run: dpkg need not sync every file it
# unpacks, and apt needs no translated descriptions.
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/oxmlib2-unsafe-io"
echo 'Acquire::Languages "none";' >"$root/etc/apt/apt.conf.d/99oxmlib2-no-translations"
link_debs "$cache/archives" "$root/var/cache/apt/archives"
link_debs "$host_archives" "$root/var/cache/apt/archives"
mkdir -p "$root/oxmlib2"
git -C "$repo" archive --format=tar "$rev" | tar -x -C "$root/oxmlib2"

mount_in_root proc proc /proc
# A /dev of its own: a few device nodes on a tmpfs, never the machine's /dev.
mount_in_root tmpfs tmpfs /dev mode=0755,size=64k
for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
  IFS=: read -r name major minor <<<"$node"
  mknod -m 666 "$root/dev/$name" c "$major" "$minor"
done
ln -s /proc/self/fd "$root/dev/fd"
ln -s /proc/self/fd/0 "$root/dev/stdin"
ln -s /proc/self/fd/1 "$root/dev/stdout"
ln -s /proc/self/fd/2 "$root/dev/stderr"
mount_in_root devpts devpts /dev/pts newinstance,ptmxmode=0666,mode=0620
ln -s pts/ptmx "$root/dev/ptmx"
mount_in_root tmpfs tmpfs /dev/shm mode=1777
env_in_root=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TERM=dumb)
[ -z "${OXM_WERROR:-}" ] || env_in_root+=("OXM_WERROR=$OXM_WERROR")
if [ "$use_ccache" != 0 ] && [ -x "$root/usr/bin/ccache" ]; then
  mkdir -p "$cache/ccache"
  mkdir -p "$root/var/cache/ccache"
  mount --bind "$cache/ccache" "$root/var/cache/ccache"
  mounts+=("$root/var/cache/ccache")
  env_in_root+=(CCACHE_DIR=/var/cache/ccache CCACHE_MAXSIZE=2G
    CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
echo "-- fresh root: checkout of ${rev:0:12} copied in, mounts made in $((SECONDS - step_start)) s"

for command in "${commands[@]}"; do
  echo "== fresh root: $command"
  step_start=$SECONDS
  status=0
  chroot "$root" /usr/bin/env -i "${env_in_root[@]}" /bin/bash -c "cd /oxmlib2 && $command" </dev/null || status=$?
  if [ "$status" -ne 0 ]; then
    echo "!! fresh root: '$command' failed (exit status $status) after $((SECONDS - step_start)) s" >&2
    exit 1
  fi
  echo "-- fresh root: '$command' passed in $((SECONDS - step_start)) s"
done
[ "$use_ccache" = 0 ] || [ ! -x "$root/usr/bin/ccache" ] ||
  chroot "$root" /usr/bin/env -i CCACHE_DIR=/var/cache/ccache /usr/bin/ccache --show-stats 2>/dev/null | sed -n 's/^ *\(Hits\|Misses\|Cache size\)/-- fresh root: ccache \1/p' || true
