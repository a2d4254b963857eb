mollo_test(pixel_format_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PixelFormatsTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
