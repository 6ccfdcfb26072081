# The imaging kit the stills call: its table of formats, and the reads over
# FreeImage with the structural checks that guard them.
target_sources(oxm_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/kit_formats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_freeimage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_structure_checks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_xbm.cpp)
