# The file system questions of the type probe, for POSIX.
target_sources(oxm_objects PRIVATE ${CMAKE_CURRENT_LIST_DIR}/file_probe_posix.cpp)
