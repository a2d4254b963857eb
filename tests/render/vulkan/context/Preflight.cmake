# The start checks: against a fake loader built here, and against the system's loader with
# lavapipe, compared with what vulkaninfo says.
add_library(fake_vulkan_loader SHARED ${CMAKE_CURRENT_LIST_DIR}/fakeloader/FakeLoader.cpp)
target_compile_options(fake_vulkan_loader PRIVATE -fvisibility=hidden)
add_library(fake_vulkan_noentry SHARED ${CMAKE_CURRENT_LIST_DIR}/fakeloader/NoEntry.cpp)
target_compile_options(fake_vulkan_noentry PRIVATE -fvisibility=hidden)

find_program(VULKANINFO vulkaninfo REQUIRED)

mollo_test(start_checks_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StartChecksTest.cpp ${CMAKE_CURRENT_LIST_DIR}/VulkanDispatchTest.cpp
  LIBS orv_vulkan ${CMAKE_DL_LIBS}
  LABELS cpu)
target_include_directories(start_checks_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(start_checks_tests PRIVATE
  FAKE_LOADER_PATH="$<TARGET_FILE:fake_vulkan_loader>"
  NO_ENTRY_LIBRARY_PATH="$<TARGET_FILE:fake_vulkan_noentry>")
add_dependencies(start_checks_tests fake_vulkan_loader fake_vulkan_noentry)

mollo_test(start_checks_lavapipe_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StartChecksLavapipeTest.cpp
  LIBS orv_vulkan
  LABELS gpu)
target_compile_definitions(start_checks_lavapipe_tests PRIVATE VULKANINFO_PATH="${VULKANINFO}")
