#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need,
# only those that are missing. Run as root (or with sudo available).
#   scripts/install-deps.sh         everything: build, tests, benchmarks, fuzzing
#   scripts/install-deps.sh demo    only what building the library and oxm needs
set -euo pipefail
demo_packages=(
  build-essential cmake pkg-config
  libjpeg62-turbo-dev libtiff-dev libgif-dev libpng-dev
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  imagemagick netpbm libjpeg-turbo-progs python3-pil
  libyuv-dev libswscale-dev
  pybind11-dev python3-dev python3-numpy python3-pytest
  python3
)
case "${1:-all}" in
  demo) packages=("${demo_packages[@]}") ;;
  all) packages=("${demo_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: scripts/install-deps.sh [demo]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q || true
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
