# Compressed pictures in memory, as the model scenes decode them.
if(TARGET zq_scenes)
  find_package(PNG REQUIRED)
  find_package(JPEG REQUIRED)
  find_package(ZLIB REQUIRED)
  mollo_test(picture_bytes_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PictureBytesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PictureFiles.cpp
    LIBS orv_win zq_scenes orv_render PNG::PNG JPEG::JPEG ZLIB::ZLIB
    LABELS cpu)
endif()
