mollo_test(pixel_format_tests
  SOURCES PixelFormatsTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
