include(${CMAKE_CURRENT_LIST_DIR}/ShaderFixtures.cmake)

mollo_test(module_checks_tests
  SOURCES ModuleChecksTest.cpp BindingChecksTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
mollo_use_shader_fixtures(module_checks_tests)
