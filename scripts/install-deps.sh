#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests, the benchmarks and
# the fuzzing need, only those that are missing. Run as root (or with sudo
# available). Every program the suite, the demo and the benchmarks start is
# here: scripts/fresh-root.sh proves the list on a newly bootstrapped root.
#   scripts/install-deps.sh         everything: build, tests, benchmarks, fuzzing
#   scripts/install-deps.sh demo    only what building the library and oxm needs
set -euo pipefail
build_packages=(
  build-essential cmake pkg-config
  libjpeg62-turbo-dev libtiff-dev libgif-dev libpng-dev liburing-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
)
test_packages=(
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  ffmpeg imagemagick netpbm libjpeg-turbo-progs python3-pil
  pybind11-dev python3-dev python3-numpy python3-pytest
  python3
  ccache  # the test, fuzz and Windows builds use it when present
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
)
bench_packages=(
  libbenchmark-dev libyuv-dev fio fuse3 libfuse3-dev e2fsprogs util-linux
)
case "${1:-all}" in
  demo) packages=("${build_packages[@]}") ;;
  all) packages=("${build_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}") ;;
  *) echo "usage: scripts/install-deps.sh [demo]" >&2; exit 2 ;;
esac
source "$(dirname "$0")/lib/apt.sh"
apt_install_missing "${packages[@]}"
