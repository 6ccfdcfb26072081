# Sourced by the build scripts. Sets `launcher` to the CMake arguments that
# put ccache in front of the compilers when it is installed (a warm cache makes
# a rebuild of an unchanged tree nearly free), else to nothing. A launcher
# given in the environment (as the fresh root does) is left to CMake.
#
# CMake hands the compilers absolute paths, and CI builds each run in a new
# clone at a new path: ccache sees every path under the clone relative to
# it (CCACHE_BASEDIR), and does not hash the build folder into objects with
# debug information (CCACHE_NOHASHDIR), so that one clone's objects serve
# the next. Their debug information then names the build folder of the
# clone that made them: a sanitizer's trace gives the right functions and
# lines under that folder's path. A base folder set in the environment is
# kept.
# shellcheck shell=bash
launcher=()
if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd -P)}"
  export CCACHE_BASEDIR
  export CCACHE_NOHASHDIR=true
fi
