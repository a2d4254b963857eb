mollo_test(vulkan_guarded_call_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GuardedCallTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
