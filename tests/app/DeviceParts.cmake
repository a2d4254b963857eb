# The parts the program attaches to the device at start-up, on lavapipe.
mollo_test(app_device_parts_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DevicePartsTest.cpp
  LIBS zq_app orv_vulkan_test_support
  LABELS gpu)
