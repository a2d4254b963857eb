mollo_test(vulkan_activity_slots_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ActivitySlotsTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
