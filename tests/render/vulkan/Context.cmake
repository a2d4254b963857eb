# The Vulkan test support that every GPU test of the back end links, and the context's tests.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)

add_library(orv_vulkan_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/support/VulkanTestSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/XcbTestWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/ContextSeams.cpp)
target_compile_options(orv_vulkan_test_support PRIVATE ${MOLLO_ARCH_FLAGS})
target_link_libraries(orv_vulkan_test_support PUBLIC orv_vulkan GTest::gtest PkgConfig::XCB)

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
