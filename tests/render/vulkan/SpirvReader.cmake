include(${CMAKE_CURRENT_LIST_DIR}/ShaderFixtures.cmake)

mollo_test(spirv_reader_tests
  SOURCES SpirvReaderTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
mollo_use_shader_fixtures(spirv_reader_tests)
