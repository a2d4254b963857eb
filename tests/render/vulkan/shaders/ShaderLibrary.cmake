include(${CMAKE_CURRENT_LIST_DIR}/../support/ShaderFixtures.cmake)

mollo_test(shader_library_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShaderLibraryTest.cpp
  LIBS orv_vulkan Threads::Threads
  LABELS cpu)
mollo_use_shader_fixtures(shader_library_tests)
