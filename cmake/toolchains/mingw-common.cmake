# What both mingw-w64 toolchains share. Expects CMAKE_SYSTEM_PROCESSOR and
# OXM_MINGW_TRIPLET from the file that includes it.
set(CMAKE_C_COMPILER ${OXM_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OXM_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${OXM_MINGW_TRIPLET}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

# The outside libraries cross-built by scripts/windows/build-deps.sh. That
# script writes deps.cmake beside them, naming the install prefix of each;
# while it builds them, it names those built so far in a deps file of the
# build's own, given as OXM_DEPS_FILE in the environment (which the
# configure checks' own projects see too).
if(NOT DEFINED OXM_DEPS_CACHE)
  if(DEFINED ENV{OXM_DEPS_CACHE})
    set(OXM_DEPS_CACHE "$ENV{OXM_DEPS_CACHE}")
  else()
    set(OXM_DEPS_CACHE "$ENV{HOME}/.cache/oxmlib2-deps")
  endif()
endif()
set(OXM_DEPS_PREFIXES "")
if(DEFINED ENV{OXM_DEPS_FILE})
  include("$ENV{OXM_DEPS_FILE}")
else()
  include("${OXM_DEPS_CACHE}/${OXM_MINGW_TRIPLET}/deps.cmake" OPTIONAL)
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${OXM_MINGW_TRIPLET} ${OXM_DEPS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the Windows libraries: ours, and zlib from Debian's
# libz-mingw-w64-dev.
set(_oxm_pc_dirs /usr/${OXM_MINGW_TRIPLET}/lib/pkgconfig)
foreach(_prefix IN LISTS OXM_DEPS_PREFIXES)
  list(APPEND _oxm_pc_dirs ${_prefix}/lib/pkgconfig ${_prefix}/share/pkgconfig)
endforeach()
string(REPLACE ";" ":" _oxm_pc_path "${_oxm_pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${_oxm_pc_path}")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Programs built here run under Wine, through a wrapper that starts a program
# again when Wine failed to start it: 64-bit ones under the system's 64-bit
# loader, 32-bit ones under the 32-bit loader of the root that
# scripts/windows/wine32-root.sh unpacks (OXM_WINE32_ROOT, from the command
# line or the environment), with qemu-i386 in a namespace of their own
# (wine32-namespace.sh), since these machines refuse 32-bit code. A 32-bit
# build without that root builds no tests that need running.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  find_program(OXM_WINE64 wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  if(OXM_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${OXM_WINE64})
  endif()
else()
  if(NOT DEFINED OXM_WINE32_ROOT AND DEFINED ENV{OXM_WINE32_ROOT})
    set(OXM_WINE32_ROOT "$ENV{OXM_WINE32_ROOT}")
  endif()
  if(OXM_WINE32_ROOT)
    # One program of the build's own that runs a Windows program (what an
    # install test is given too); wine-run.sh runs inside the root, where
    # the source and build trees are seen at their own paths. It is written
    # whole under a name of its own and renamed over the old one, so that
    # configuring again while tests run never changes it under a shell that
    # is reading it.
    get_filename_component(_oxm_toolchain_source "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
    string(RANDOM LENGTH 8 _oxm_part)
    set(_oxm_part ${CMAKE_BINARY_DIR}/wine32-run.sh.${_oxm_part})
    file(WRITE ${_oxm_part} "#!/bin/sh\n"
      "exec '${CMAKE_CURRENT_LIST_DIR}/wine32-namespace.sh' '${OXM_WINE32_ROOT}' \\\n"
      "  '${_oxm_toolchain_source}:${CMAKE_BINARY_DIR}' '${CMAKE_CURRENT_LIST_DIR}/wine-run.sh' /usr/lib/wine/wine \"$@\"\n")
    file(CHMOD ${_oxm_part} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
      GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    file(RENAME ${_oxm_part} ${CMAKE_BINARY_DIR}/wine32-run.sh)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine32-run.sh)
  endif()
endif()
