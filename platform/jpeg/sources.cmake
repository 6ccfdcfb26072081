# The JPEG decoder the stills call, over libjpeg-turbo.
target_sources(oxm_objects PRIVATE ${CMAKE_CURRENT_LIST_DIR}/jpeg_decoder.cpp)
