# Locks go into every build of the library; page memory is part of the system
# seam, so the fault-injecting build can make a page allocation fail.
target_sources(oxm_objects PRIVATE ${CMAKE_CURRENT_LIST_DIR}/critical_section_posix.cpp)
target_sources(oxm_system PRIVATE ${CMAKE_CURRENT_LIST_DIR}/page_memory_posix.cpp)
target_sources(oxm_system_faults PRIVATE ${CMAKE_CURRENT_LIST_DIR}/page_memory_posix.cpp)
