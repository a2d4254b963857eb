mollo_test(vulkan_activity_slots_tests
  SOURCES ActivitySlotsTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
