#!/usr/bin/env bash
# What the 32-bit Windows programs run on: Debian bookworm's 32-bit Wine
# (wine32:i386, with wine64 for the native Wine server and services) in a
# bookworm root of its own, and qemu-i386 (the static one of qemu-user 10.0
# from bookworm-backports) for every 32-bit Linux program in it, since these
# machines refuse to run 32-bit code themselves.
#
#   scripts/windows/wine32-root.sh ROOT
#
# Unpacks the root into ROOT (which must not exist yet) and puts qemu-i386 at
# ROOT.qemu-i386. Both are kept in ${OXM_WINE32_CACHE:-$HOME/.cache/oxmlib2-wine32}
# (the root as a tarball), so a machine that made them once makes them again
# only for a new recipe. Nothing here changes the system: the root is made
# with debootstrap from the Debian archive this machine's apt uses, and
# qemu-user is fetched by apt with a configuration of its own, not installed.
# Several runs may share the cache at once: each makes what is missing in
# folders of its own and renames the finished file into place, so a reader
# sees a whole tarball or none.
set -euo pipefail
source "$(dirname "$0")/../lib/apt.sh"
cache="${OXM_WINE32_CACHE:-$HOME/.cache/oxmlib2-wine32}"
# Raised when the recipe below changes, so that an old root is not reused.
recipe=1
root_tar="$cache/bookworm-wine32-r$recipe.tar.zst"
qemu="$cache/qemu-i386-r$recipe"

[ $# -eq 1 ] || { echo "usage: $0 ROOT" >&2; exit 2; }
target="$1"
[ ! -e "$target" ] || { echo "$target exists already" >&2; exit 2; }
mkdir -p "$cache"

# This run's own folders in the cache, gone when it ends (the root made by
# debootstrap holds device files and is removed within its file system).
scratch=()
trap 'for dir in "${scratch[@]}"; do rm -rf --one-file-system "$dir"; done' EXIT
new_scratch() {  # name: makes a folder of this run's own in the cache, named in $made
  made=$(mktemp -d "$cache/.$1.XXXXXX") || return 1
  scratch+=("$made")
}

# A root of bookworm with both Wine loaders. Made as the system's root: the
# packages' scripts run in a plain chroot, with nothing mounted into it.
make_root() {
  local archive="$1" work
  new_scratch root || return 1
  work="$made/root"
  mkdir "$work" || return 1
  debootstrap --variant=minbase --arch=amd64 bookworm "$work" "$archive" >"$made/debootstrap.log" 2>&1 ||
    { tail -n 30 "$made/debootstrap.log" >&2; return 1; }
  chroot "$work" dpkg --add-architecture i386
  chroot "$work" apt-get -q update >"$made/install.log" 2>&1
  if ! chroot "$work" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    wine32:i386 wine64 >>"$made/install.log" 2>&1; then
    tail -n 30 "$made/install.log" >&2
    return 1
  fi
  chroot "$work" apt-get clean
  rm -rf "$work"/var/lib/apt/lists/* "$work"/usr/share/doc "$work"/usr/share/man "$work"/usr/share/locale
  # (Called as a condition, where a failing step does not end the script:
  # only a whole tarball is put in place.)
  tar -C "$work" --numeric-owner -cf - . | zstd -q -T0 -3 -o "$made/root.tar.zst" || return 1
  chmod 644 "$made/root.tar.zst" && mv -f "$made/root.tar.zst" "$root_tar" || return 1
  rm -rf --one-file-system "$work"
}

# qemu-i386 of qemu-user from bookworm-backports, through a private apt
# configuration: its own source list, package lists and cache, and the
# system's dpkg database only read.
fetch_qemu() {
  local archive="$1" apt unpacked
  new_scratch apt || return 1
  apt=$made
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/deb" "$apt/none" || return 1
  echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive bookworm-backports main" \
    >"$apt/sources.list"
  local opts=(-o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts="$apt/none"
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o Dir::Etc::Preferences="$apt/none/none"
    -o Dir::Etc::PreferencesParts="$apt/none" -o APT::Sandbox::User=root)
  apt-get "${opts[@]}" -q update >"$apt/update.log" 2>&1 || { tail -n 20 "$apt/update.log" >&2; return 1; }
  (cd "$apt/deb" && apt-get "${opts[@]}" -q download qemu-user >/dev/null)
  unpacked="$apt/unpacked"
  dpkg-deb -x "$apt"/deb/qemu-user_*.deb "$unpacked"
  file -b "$unpacked/usr/bin/qemu-i386" | grep -q 'static' ||
    { echo "qemu-i386 of $(ls "$apt"/deb) is not a static program" >&2; return 1; }
  cp "$unpacked/usr/bin/qemu-i386" "$apt/qemu-i386" && mv -f "$apt/qemu-i386" "$qemu" || return 1
}

if [ ! -e "$root_tar" ] || [ ! -e "$qemu" ]; then
  archive=$(apt_archive bookworm)
  [ -n "$archive" ] || { echo "no Debian bookworm entry in the system's apt sources" >&2; exit 1; }
  [ -e "$root_tar" ] || make_root "$archive"
  [ -e "$qemu" ] || fetch_qemu "$archive"
fi
mkdir -p "$target"
zstd -q -d -c "$root_tar" | tar -C "$target" --numeric-owner -xf -
cp "$qemu" "$target.qemu-i386"
