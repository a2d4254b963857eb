# The start checks: against a fake loader built here, and against the system's loader with
# lavapipe, compared with what vulkaninfo says.
add_library(fake_vulkan_loader SHARED fakeloader/FakeLoader.cpp)
target_compile_options(fake_vulkan_loader PRIVATE -fvisibility=hidden)
add_library(fake_vulkan_noentry SHARED fakeloader/NoEntry.cpp)
target_compile_options(fake_vulkan_noentry PRIVATE -fvisibility=hidden)

# The processor record's implementation comes with the start-up guard; until it is in the tree
# the tests link a stand-in.
file(GLOB _cpu_sources ${CMAKE_SOURCE_DIR}/render/*.cpp ${CMAKE_SOURCE_DIR}/platform/host/*.cpp)
set(_cpu_standin CpuFeaturesStandIn.cpp)
foreach(_source ${_cpu_sources})
  file(STRINGS ${_source} _hits REGEX "CpuFeatures::read")
  if(_hits)
    set(_cpu_standin "")
  endif()
endforeach()

find_program(VULKANINFO vulkaninfo REQUIRED)

mollo_test(start_checks_tests
  SOURCES StartChecksTest.cpp ${_cpu_standin}
  LIBS orv_vulkan ${CMAKE_DL_LIBS}
  LABELS cpu)
target_include_directories(start_checks_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(start_checks_tests PRIVATE
  FAKE_LOADER_PATH="$<TARGET_FILE:fake_vulkan_loader>"
  NO_ENTRY_LIBRARY_PATH="$<TARGET_FILE:fake_vulkan_noentry>")
add_dependencies(start_checks_tests fake_vulkan_loader fake_vulkan_noentry)

mollo_test(start_checks_lavapipe_tests
  SOURCES StartChecksLavapipeTest.cpp ${_cpu_standin}
  LIBS orv_vulkan
  LABELS gpu)
target_compile_definitions(start_checks_lavapipe_tests PRIVATE VULKANINFO_PATH="${VULKANINFO}")
