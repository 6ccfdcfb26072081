# The system seam for Windows: files, locks, page memory and the probe's
# questions over the Win32 calls. The armed faults of test builds are plain
# C++ and shared with the POSIX build.
set(_oxm_win32 ${CMAKE_CURRENT_LIST_DIR})
set(_oxm_faults ${CMAKE_CURRENT_LIST_DIR}/../posix/fault_injection.cpp)
target_sources(oxm_system PRIVATE ${_oxm_win32}/file_io_win32.cpp ${_oxm_win32}/page_memory_win32.cpp)
target_sources(oxm_system_faults PRIVATE ${_oxm_win32}/file_io_win32.cpp ${_oxm_win32}/page_memory_win32.cpp
  ${_oxm_faults})
target_sources(oxm_objects PRIVATE ${_oxm_win32}/critical_section_win32.cpp ${_oxm_win32}/file_probe_win32.cpp)
