# Picture decoding and the resource bundle.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)

mollo_test(picture_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PictureDecodingTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PictureFiles.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ShellBundleTest.cpp
  LIBS orv_win orv_render PNG::PNG JPEG::JPEG
  LABELS cpu)

# The largest pictures each reader takes: gigabytes for a moment, so apart and marked slow.
mollo_test(picture_limit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PictureLimitsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PictureFiles.cpp
  LIBS orv_win orv_render PNG::PNG JPEG::JPEG
  LABELS cpu slow)
