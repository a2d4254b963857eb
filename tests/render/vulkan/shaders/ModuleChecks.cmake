include(${CMAKE_CURRENT_LIST_DIR}/../support/ShaderFixtures.cmake)

mollo_test(module_checks_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ModuleChecksTest.cpp ${CMAKE_CURRENT_LIST_DIR}/BindingChecksTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
mollo_use_shader_fixtures(module_checks_tests)

# The same checks on what lavapipe really reports (the context's test support makes the device).
mollo_test(module_checks_lavapipe_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ModuleChecksLavapipeTest.cpp
  LIBS orv_vulkan_test_support
  LABELS gpu)
mollo_use_shader_fixtures(module_checks_lavapipe_tests)
