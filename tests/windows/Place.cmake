# The place without graphics: a device and a frame that keep what they are given.
mollo_test(windows_place_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlaceTest.cpp ${PROJECT_SOURCE_DIR}/tests/render/vulkan/door/DoorFakes.cpp
  LIBS zq_app
  LABELS cpu)
