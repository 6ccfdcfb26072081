#!/usr/bin/env bash
# Cross-builds the outside libraries of the Windows builds from Debian's own
# source packages (with Debian's patches, which dpkg-source applies when it
# unpacks them): libjpeg-turbo (vector code through nasm), giflib, libpng,
# liblzma and libzstd, libtiff (with the codecs of Debian's own: JPEG,
# deflate over zlib from libz-mingw-w64-dev, LZMA and ZSTD) and googletest.
#
#   scripts/windows/build-deps.sh TRIPLET...   (x86_64-w64-mingw32, i686-w64-mingw32)
#
# Each library is installed, static only, into
#   ${OXM_DEPS_CACHE:-$HOME/.cache/oxmlib2-deps}/<triplet>/<package>-<version>-r<recipe>
# and kept there: a prefix that holds the stamp of a finished build is reused,
# so only a new Debian version or a new recipe builds anew. The script then
# writes <triplet>/deps.cmake, which the toolchain files read to find them.
# Needs a deb-src entry for the system's suites, which scripts/test-windows.sh
# adds (apt_add_deb_src in scripts/lib/apt.sh).
#
# Several runs may share the cache at once (clones built side by side): each
# unpacks, builds and installs in a folder of its own beside the cache's
# entry and renames the finished entry into place, and writes deps.cmake the
# same way, so a reader sees a whole entry or none. Where two runs make the
# same entry, the first rename wins and the other run's copy is dropped.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
toolchains="$(cd "$here/../../cmake/toolchains" && pwd)"
cache="${OXM_DEPS_CACHE:-$HOME/.cache/oxmlib2-deps}"
cores=$(nproc)
jobs="${OXM_JOBS:-$((cores < 4 ? cores : 4))}"
# Raised when a recipe below changes, so that old builds are not reused.
recipe=2

[ $# -gt 0 ] || { echo "usage: $0 TRIPLET..." >&2; exit 2; }
mkdir -p "$cache/src"

# This run's own folders beside the cache's entries, gone when it ends.
scratch=()
trap 'rm -rf "${scratch[@]}"' EXIT
new_scratch() {  # parent name: makes a folder of this run's own, named in $made
  made=$(mktemp -d "$1/.$2.XXXXXX") || return 1
  scratch+=("$made")
}

# Puts the finished folder `from` at `to` by one rename, unless a finished
# one (holding the stamp file `stamp`) is there already; a leftover without
# the stamp, of an interrupted run, is replaced.
settle_dir() {  # from to stamp
  local from="$1" to="$2" stamp="$3"
  [ -e "$to/$stamp" ] && return 0
  [ ! -e "$to" ] || rm -rf "$to"
  mv -T "$from" "$to" 2>/dev/null || [ -e "$to/$stamp" ] ||
    { echo "cannot put $to in place" >&2; return 1; }
}

# Debian source package names, in build order (libtiff needs libjpeg,
# liblzma and libzstd).
packages=(libjpeg-turbo giflib libpng1.6 xz-utils libzstd tiff googletest)

# The versions of a source package that apt knows, newest first.
source_versions() {
  local versions v i sorted=()
  versions=$(apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -u)
  [ -n "$versions" ] || { echo "apt knows no source package $1 (is the deb-src entry there?)" >&2; return 1; }
  for v in $versions; do
    i=0
    while [ $i -lt ${#sorted[@]} ] && dpkg --compare-versions "${sorted[$i]}" gt "$v"; do i=$((i + 1)); done
    sorted=("${sorted[@]:0:$i}" "$v" "${sorted[@]:$i}")
  done
  printf '%s\n' "${sorted[@]}"
}

# Unpacks a source package once into $cache/src/<package>-<key> and sets
# `tree` to the tree's path; fails when the mirror does not hold that
# version's files.
unpack() {  # package version key
  local pkg="$1" version="$2" dir="$cache/src/$1-$3" work found
  if [ ! -e "$dir/.unpacked" ]; then
    new_scratch "$cache/src" "$1-$3" || return 1
    work=$made
    (cd "$work" && apt-get source -qq "$pkg=$version" >/dev/null 2>&1) || return 1
    found=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    [ -n "$found" ] || { echo "apt-get source $pkg gave no tree" >&2; return 1; }
    ln -sfn "$(basename "$found")" "$work/tree" && touch "$work/.unpacked" && chmod 755 "$work" &&
      settle_dir "$work" "$dir" .unpacked || return 1
  fi
  tree="$dir/tree"
}

# In a static-only prefix what the pkg-config files list as private (what a
# static link needs as well) becomes public.
publish_private_libs() {
  local pc private requires
  for pc in "$1"/lib/pkgconfig/*.pc "$1"/share/pkgconfig/*.pc; do
    [ -e "$pc" ] || continue
    private=$(sed -n 's/^Libs.private:[[:space:]]*//p' "$pc")
    requires=$(sed -n 's/^Requires.private:[[:space:]]*//p' "$pc")
    sed -i -e '/^Libs.private:/d' -e '/^Requires.private:/d' "$pc"
    [ -z "$private" ] || sed -i "s|^Libs:.*|& $private|" "$pc"
    if [ -n "$requires" ]; then
      if grep -q '^Requires:' "$pc"; then
        sed -i "s|^Requires:.*|&, $requires|" "$pc"
      else
        echo "Requires: $requires" >>"$pc"
      fi
    fi
  done
}

# Shows the end of a failed build's log and keeps the log beside the
# prefix of the build that failed (the caller's $prefix).
fail_with_log() {  # log
  tail -n 40 "$1"
  mv -f "$1" "$prefix.build.log" 2>/dev/null || true
  return 1
}

# The builds below run in the package's scratch folder (set per package):
# they build in $build, log to $log, and install for their prefix under
# $dest (as DESTDIR), so that $dest$prefix is the finished prefix. The
# toolchain files find the libraries built so far through $OXM_DEPS_FILE.
cmake_configure() {  # source prefix triplet extra-args...
  local src="$1" prefix="$2" triplet="$3"
  shift 3
  cmake -S "$src" -B "$build" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchains/$triplet.cmake" -DOXM_DEPS_CACHE="$cache" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$log" 2>&1 || fail_with_log "$log"
}

cmake_build() {  # source prefix triplet extra-args...
  cmake_configure "$@"
  cmake --build "$build" -j "$jobs" >>"$log" 2>&1 || fail_with_log "$log"
  DESTDIR="$dest" cmake --install "$build" >>"$log" 2>&1 || fail_with_log "$log"
}

# Only the static library is built (its install would build every tool and
# test program first); headers and a pkg-config file are put in place here.
build_libjpeg_turbo() {  # source prefix triplet
  local src="$1" prefix="$2" to="$dest$2" version
  cmake_configure "$@" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_SIMD=ON -DWITH_JAVA=OFF -DREQUIRE_SIMD=ON
  cmake --build "$build" -j "$jobs" --target jpeg-static >>"$log" 2>&1 || fail_with_log "$log"
  mkdir -p "$to/lib/pkgconfig" "$to/include"
  cp "$build/libjpeg.a" "$to/lib/"
  cp "$build/jconfig.h" "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" "$to/include/"
  version=$(sed -n 's/^#define LIBJPEG_TURBO_VERSION[[:space:]]*//p' "$build/jconfig.h")
  {
    echo "prefix=$prefix"
    echo "Name: libjpeg"
    echo "Description: JPEG codec, static, for Windows"
    echo "Version: $version"
    echo "Libs: -L\${prefix}/lib -ljpeg"
    echo "Cflags: -I\${prefix}/include"
  } >"$to/lib/pkgconfig/libjpeg.pc"
}

# giflib's own makefile aims at Unix shared libraries; the library is a
# handful of C files, compiled here into a static library.
build_giflib() {  # source prefix triplet
  local src="$1" prefix="$2" triplet="$3" to="$dest$2" f objs=()
  mkdir -p "$build" "$to/lib/pkgconfig" "$to/include"
  for f in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
    [ -e "$src/$f.c" ] || continue
    "$triplet-gcc-posix" -O2 -std=gnu99 -Wall -c "$src/$f.c" -I"$src" -o "$build/$f.o"
    objs+=("$build/$f.o")
  done
  "$triplet-ar" rcs "$to/lib/libgif.a" "${objs[@]}"
  cp "$src/gif_lib.h" "$to/include/"
  {
    echo "prefix=$prefix"
    echo "Name: giflib"
    echo "Description: GIF reading and writing, static, for Windows"
    echo "Version: $(sed -n 's/^#define GIFLIB_MAJOR[[:space:]]*//p' "$src/gif_lib.h").$(sed -n 's/^#define GIFLIB_MINOR[[:space:]]*//p' "$src/gif_lib.h")"
    echo "Libs: -L\${prefix}/lib -lgif"
    echo "Cflags: -I\${prefix}/include"
  } >"$to/lib/pkgconfig/giflib.pc"
}

build_libpng1_6() {  # source prefix triplet
  cmake_build "$@" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_TOOLS=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_EXECUTABLES=ON \
    -DZLIB_LIBRARY="/usr/$3/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$3/include"
  rm -rf "$dest$2/bin" "$dest$2/share/man"
}

# liblzma alone, through its own configure script (the release tarball has
# it), without the programs.
build_xz_utils() {  # source prefix triplet
  local src="$1" prefix="$2" triplet="$3"
  mkdir -p "$build"
  (cd "$build" && "$src/configure" --host="$triplet" --prefix="$prefix" --libdir="$prefix/lib" \
    CC="$triplet-gcc-posix" --disable-shared --enable-static --disable-xz --disable-xzdec \
    --disable-lzmadec --disable-lzmainfo --disable-lzma-links --disable-scripts --disable-doc \
    --disable-nls >"$log" 2>&1) || fail_with_log "$log"
  make -C "$build/src/liblzma" -j "$jobs" install DESTDIR="$dest" >>"$log" 2>&1 || fail_with_log "$log"
}

build_libzstd() {  # source prefix triplet
  local src="$1"
  shift
  cmake_build "$src/build/cmake" "$@" -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_SHARED=OFF \
    -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_TESTS=OFF -DZSTD_LEGACY_SUPPORT=OFF
}

# The codecs of Debian's libtiff that pictures use: JPEG, deflate, LZMA and
# ZSTD (JBIG, LERC and WebP are left out). liblzma's header declares its
# functions as imported from a DLL unless told that it is linked statically.
build_tiff() {  # source prefix triplet; finds libjpeg, liblzma, libzstd through $OXM_DEPS_FILE
  cmake_build "$@" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
    -Dtiff-deprecated=OFF -Dcxx=OFF -Dzlib=ON -Djpeg=ON -Dold-jpeg=OFF -Djbig=OFF -Dlerc=OFF \
    -Dlzma=ON -Dzstd=ON -Dwebp=OFF -Dlibdeflate=OFF -Dpixarlog=OFF -Djpeg12=OFF \
    -DCMAKE_C_FLAGS=-DLZMA_API_STATIC \
    -DZLIB_LIBRARY="/usr/$3/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$3/include"
  # libtiff leaves out a codec whose library it does not find, silently.
  local codec symbols
  symbols=$("$3-nm" "$dest$2/lib/libtiff.a")
  for codec in JPEG ZIP LZMA ZSTD; do
    grep -Eq " T _?TIFFInit$codec\$" <<<"$symbols" ||
      { echo "libtiff for $3 was built without its $codec codec" >&2; return 1; }
  done
  rm -rf "$dest$2/share/doc" "$dest$2/share/man"
}

build_googletest() {  # source prefix triplet
  cmake_build "$@" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_build_tests=OFF -Dgtest_build_samples=OFF
}

# A deps.cmake: the prefixes built so far, as a CMake list, written whole
# beside `file` and renamed over it.
write_deps_file() {  # file
  local part
  part=$(mktemp "$1.XXXXXX")
  (IFS=';'; printf 'set(OXM_DEPS_PREFIXES "%s")\n' "${prefixes[*]}") >"$part"
  chmod 644 "$part"
  mv -f "$part" "$1"
}

for triplet in "$@"; do
  [ -e "$toolchains/$triplet.cmake" ] || { echo "no toolchain file for $triplet" >&2; exit 2; }
  mkdir -p "$cache/$triplet"
  prefixes=()
  for pkg in "${packages[@]}"; do
    found=""
    for version in $(source_versions "$pkg"); do
      key="${version//:/_}"
      prefix="$cache/$triplet/$pkg-$key-r$recipe"
      if [ -e "$prefix/.built" ]; then
        echo "-- $triplet $pkg $version: cached"
        found=1
        break
      fi
      start=$SECONDS
      # A mirror may list a version whose files it no longer holds.
      unpack "$pkg" "$version" "$key" || { echo "-- $pkg $version: not on the mirror"; continue; }
      # The build's own folder; the prefixes so far reach its toolchain
      # through a deps.cmake of its own, not the shared one.
      new_scratch "$cache/$triplet" "$pkg-$key-r$recipe"
      work=$made
      build="$work/build" log="$work/build.log" dest="$work/dest"
      write_deps_file "$work/deps.cmake"
      OXM_DEPS_FILE="$work/deps.cmake" "build_${pkg//[-.]/_}" "$tree" "$prefix" "$triplet"
      publish_private_libs "$dest$prefix"
      touch "$dest$prefix/.built"
      [ ! -e "$log" ] || mv -f "$log" "$prefix.build.log"
      settle_dir "$dest$prefix" "$prefix" .built
      rm -rf "$work"
      echo "-- $triplet $pkg $version: built in $((SECONDS - start)) s"
      found=1
      break
    done
    [ -n "$found" ] || { echo "no version of $pkg could be fetched" >&2; exit 1; }
    prefixes+=("$prefix")
  done
  write_deps_file "$cache/$triplet/deps.cmake"
done
