# The file-type probe: clip, still image or neither.
target_sources(oxm_objects PRIVATE ${CMAKE_CURRENT_LIST_DIR}/type_probe.cpp)
