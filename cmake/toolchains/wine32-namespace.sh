#!/bin/sh
# Runs a program of the 32-bit Wine root (scripts/windows/wine32-root.sh)
# where these machines can run 32-bit code: in a user and mount namespace of
# its own, with qemu-i386 registered for 32-bit ELF programs in that
# namespace's binfmt_misc only, chrooted into the root. Nothing changes
# outside: every mount below belongs to the namespace and goes with its last
# process.
#   wine32-namespace.sh ROOT DIRS PROGRAM [ARGUMENTS...]
# ROOT is the unpacked root, with qemu-i386 at ROOT.qemu-i386 (opened when it
# is registered, flag F, so the chroot needs no copy). DIRS is a list of
# folders, separated by ':', seen at the same paths inside (the source and
# build trees, so that the paths built into the tests hold). The program
# runs in the caller's working folder when the root shows it, with the
# caller's environment.
set -eu
if [ "${1:-}" != "--inside" ]; then
  [ $# -ge 3 ] || { echo "usage: $0 ROOT DIRS PROGRAM [ARGUMENTS...]" >&2; exit 2; }
  [ -d "$1/usr/lib/wine" ] || { echo "$0: $1 is no Wine root" >&2; exit 2; }
  exec unshare --user --map-root-user --mount --propagation private -- "$0" --inside "$@"
fi
shift
root=$1 dirs=$2
shift 2
# A binfmt_misc of this user namespace's own (Linux 6.7 and later); the magic
# and mask are those of i386 ELF programs and shared objects.
mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
printf '%s' ':oxm-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$root.qemu-i386"':F' \
  >/proc/sys/fs/binfmt_misc/register
mount --rbind /proc "$root/proc"
mount --rbind /dev "$root/dev"
old_ifs=$IFS
IFS=:
for dir in $dirs; do
  [ -n "$dir" ] && [ -d "$dir" ] || continue
  mkdir -p "$root$dir"
  mount --bind "$dir" "$root$dir"
done
IFS=$old_ifs
# A working folder the root does not show (none of DIRS) becomes its top.
here=$(pwd)
[ -d "$root$here" ] || here=/
exec chroot "$root" /usr/bin/env -C "$here" "$@"
