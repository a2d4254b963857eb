mollo_test(vulkan_guarded_call_tests
  SOURCES GuardedCallTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
