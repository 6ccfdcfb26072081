# Cross build for x86_64 Windows with Debian's mingw-w64 compilers. The posix
# thread variant of the compilers is used because it has std::thread and
# std::mutex, which the tests and the library's own code rely on.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(OXM_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
