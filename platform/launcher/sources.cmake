# What the launcher needs of the operating system: the version query, the
# code page's lead bytes, loading a library by name and the command line.
add_library(oxmrun_platform STATIC
  ${CMAKE_CURRENT_LIST_DIR}/os_version.cpp
  ${CMAKE_CURRENT_LIST_DIR}/code_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/module_load.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_command_line.cpp)
target_include_directories(oxmrun_platform PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(oxmrun_platform PUBLIC ${CMAKE_DL_LIBS})
