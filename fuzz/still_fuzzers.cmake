# The still loaders over arbitrary bytes, under every extension the imaging kit
# claims and as a JPEG; seeds are the tool-made images of the still tests and
# files the seed maker writes itself (BMP, PNG, GIF, netpbm, sprites).
oxm_add_fuzzer(oxm_fuzz_still_load ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_still_load.cpp)
target_sources(oxm_fuzz_still_load PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/still_extensions.cpp)
add_executable(oxm_make_still_load_seeds ${CMAKE_CURRENT_SOURCE_DIR}/make_still_load_seeds.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/still_extensions.cpp
  ${PROJECT_SOURCE_DIR}/tests/still/bmp_writer.cpp ${PROJECT_SOURCE_DIR}/tests/still/sprite_writer.cpp)
target_include_directories(oxm_make_still_load_seeds PRIVATE ${PROJECT_SOURCE_DIR}/include
  ${PROJECT_SOURCE_DIR}/tests/still)
target_link_libraries(oxm_make_still_load_seeds PRIVATE PkgConfig::PNG GIF::GIF)
target_compile_definitions(oxm_make_still_load_seeds PRIVATE
  OXM_STILL_FIXTURES="${PROJECT_SOURCE_DIR}/tests/still/fixtures")

# The kit's older formats (YUV12C, KIPS, IAX, PSEG) fed from memory to the
# kit's readers and the still's conversions; seeds from the test writers.
oxm_add_fuzzer(oxm_fuzz_kit_formats ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_kit_formats.cpp)
add_executable(oxm_make_kit_formats_seeds ${CMAKE_CURRENT_SOURCE_DIR}/make_kit_formats_seeds.cpp
  ${PROJECT_SOURCE_DIR}/tests/still/older_kit_writers.cpp)
target_include_directories(oxm_make_kit_formats_seeds PRIVATE ${PROJECT_SOURCE_DIR}/tests/still)
