# Sourced by the build scripts. Sets `launcher` to the CMake arguments that
# put ccache in front of the compilers when it is installed (a warm cache makes
# a rebuild of an unchanged tree nearly free), else to nothing. A launcher
# given in the environment (as the fresh root does) is left to CMake.
# shellcheck shell=bash
launcher=()
if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
