# The imaging kit the stills call: its table of formats; its own XBM and TIFF
# readers (TIFF over libtiff); FreeImage for the other formats, with the
# structural checks that guard it.
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET GLOBAL libtiff-4)
target_sources(oxm_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/kit_formats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_freeimage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_seam_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_structure_checks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_tiff.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_xbm.cpp)
target_link_libraries(oxm_objects PUBLIC PkgConfig::TIFF)
# The shared library is made from the objects, not linked to them, and is
# declared after this file is read.
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR}
  CALL target_link_libraries OxmLib2 PRIVATE PkgConfig::TIFF)
