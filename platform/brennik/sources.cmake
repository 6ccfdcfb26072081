# The Brennik stand-in: the line blend and BGRX to UYVY.
target_sources(oxm_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/brennik.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows_c.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows_x86.cpp)
