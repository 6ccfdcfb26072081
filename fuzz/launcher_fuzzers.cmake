# The launcher's cutting of a command line and its filling of job blocks.
add_executable(oxm_fuzz_launcher_split ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_launcher_split.cpp)
target_link_libraries(oxm_fuzz_launcher_split PRIVATE oxmrun_core)
target_link_options(oxm_fuzz_launcher_split PRIVATE -fsanitize=fuzzer)
add_executable(oxm_make_launcher_split_seeds ${CMAKE_CURRENT_SOURCE_DIR}/make_launcher_split_seeds.cpp)
