# Cross build for i686 Windows with Debian's mingw-w64 compilers. The posix
# thread variant of the compilers is used because it has std::thread and
# std::mutex, which the tests and the library's own code rely on.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(OXM_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
