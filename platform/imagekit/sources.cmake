# The imaging kit the stills call: its table of formats; its own XBM and TIFF
# readers (TIFF over libtiff); FreeImage for the other formats, with the
# structural checks that guard it.
target_sources(oxm_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/kit_formats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_freeimage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_ilbm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_pcx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_targa.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_seam_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_structure_checks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_tiff.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_xbm.cpp)
