# The context's tests.
mollo_test(vulkan_context_logic_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VulkanResultsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/GraphicsChoiceTest.cpp ${CMAKE_CURRENT_LIST_DIR}/CardFactsTest.cpp
  LIBS orv_vulkan
  LABELS cpu)

mollo_test(vulkan_context_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VulkanContextTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ContextFailureTest.cpp ${CMAKE_CURRENT_LIST_DIR}/CapabilitiesVulkanInfoTest.cpp
  LIBS orv_vulkan_test_support
  LABELS gpu)

mollo_test(vulkan_window_context_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowContextTest.cpp
  LIBS orv_vulkan_test_support
  LABELS gpu x11)
