# What a Windows build does differently, read by the root CMakeLists before
# any target exists. The toolchain files are in cmake/toolchains.

# Every program and DLL of the build in one folder: Windows looks for a DLL
# beside the program first, so the tests find OxmLib2.dll and Morvik.dll
# there without a PATH.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

# The outside libraries link statically (zlib has an import library beside
# its static one): OxmLib2.dll brings no DLLs of theirs.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .dll.a)

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  # The compiler's run-time libraries linked into each module: 64-bit code
  # unwinds through the system's tables, so an error raised in OxmLib2.dll
  # is caught in the calling program whichever copy of the run time it has.
  add_link_options(-static)
  set(OXM_WINDOWS_RUNTIME_DLLS "")
else()
  # 32-bit code unwinds through tables that one shared unwinder must know
  # for every module, so the run time stays in its DLLs, installed beside
  # ours.
  add_link_options(-shared-libgcc)
  set(OXM_WINDOWS_RUNTIME_DLLS "")
  foreach(dll libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
      OUTPUT_VARIABLE _oxm_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${_oxm_dll}")
      find_file(_oxm_dll_found ${dll} PATHS /usr/${OXM_MINGW_TRIPLET}/lib /usr/${OXM_MINGW_TRIPLET}/bin
        NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
      set(_oxm_dll ${_oxm_dll_found})
      unset(_oxm_dll_found CACHE)
    endif()
    if(NOT EXISTS "${_oxm_dll}")
      message(FATAL_ERROR "the run-time DLL ${dll} of ${CMAKE_CXX_COMPILER} was not found")
    endif()
    list(APPEND OXM_WINDOWS_RUNTIME_DLLS ${_oxm_dll})
  endforeach()
  file(COPY ${OXM_WINDOWS_RUNTIME_DLLS} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  install(FILES ${OXM_WINDOWS_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Names and install places of the api's layout, set once every target exists:
# bin/OxmLib2.dll with lib/libOxmLib2.dll.a, bin/Morvik.dll, bin/oxmrun.exe,
# bin/oxm.exe.
function(oxm_windows_targets)
  set_target_properties(OxmLib2 PROPERTIES PREFIX "" IMPORT_PREFIX "lib")
  # Exactly the names of the interface leave the DLL: those of the module
  # definition file, nothing the libraries linked into it would export.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(OXM_SIZE_T y)
  else()
    set(OXM_SIZE_T j)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/platform/win32/OxmLib2.def.in ${PROJECT_BINARY_DIR}/OxmLib2.def @ONLY)
  target_sources(OxmLib2 PRIVATE ${PROJECT_BINARY_DIR}/OxmLib2.def)
  set_target_properties(Morvik PROPERTIES PREFIX "" IMPORT_PREFIX "lib")
  if(TARGET oxm)
    install(TARGETS oxm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL oxm_windows_targets)
