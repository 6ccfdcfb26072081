# The imaging kit the stills call: its entry point, its table of formats, the
# held bytes of a file and one reader a format (GIF over giflib, PNG over
# libpng, TIFF over libtiff, the others the kit's own).
target_sources(oxm_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/kit_bmp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_bytes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_formats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_gif.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_ilbm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_netpbm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_pcx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_png.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_seam_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_sprite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_targa.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_tiff.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_xbm.cpp)
