# The context's tests.
mollo_test(vulkan_context_logic_tests
  SOURCES VulkanResultsTest.cpp GraphicsChoiceTest.cpp CardFactsTest.cpp
  LIBS orv_vulkan
  LABELS cpu)

mollo_test(vulkan_context_tests
  SOURCES VulkanContextTest.cpp ContextFailureTest.cpp CapabilitiesVulkanInfoTest.cpp
  LIBS orv_vulkan_test_support
  LABELS gpu)

mollo_test(vulkan_window_context_tests
  SOURCES WindowContextTest.cpp
  LIBS orv_vulkan_test_support
  LABELS gpu x11)
