# Built-in shader functions registered through the render device.
include(${CMAKE_CURRENT_LIST_DIR}/../support/ShaderFixtures.cmake)
mollo_test(builtin_shader_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BuiltinShaderTest.cpp
  LIBS orv_vulkan_test_support
  LABELS gpu)
mollo_use_shader_fixtures(builtin_shader_tests)
