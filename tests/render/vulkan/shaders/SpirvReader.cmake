include(${CMAKE_CURRENT_LIST_DIR}/../support/ShaderFixtures.cmake)

mollo_test(spirv_reader_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SpirvReaderTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
mollo_use_shader_fixtures(spirv_reader_tests)

mollo_test(spirv_cross_check_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SpirvCrossCheckTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
mollo_use_shader_fixtures(spirv_cross_check_tests)

# The reader compiled on its own with the sanitizers, so that a read outside a module's words
# fails the damage tests whatever the rest of the build uses.
mollo_test(spirv_reader_damage_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SpirvReaderDamageTest.cpp
          ${PROJECT_SOURCE_DIR}/render/vulkan/shaders/SpirvReader.cpp
          ${PROJECT_SOURCE_DIR}/render/vulkan/shaders/SpirvModule.cpp
  LABELS cpu)
mollo_use_shader_fixtures(spirv_reader_damage_tests)
target_compile_options(spirv_reader_damage_tests PRIVATE
  -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
target_link_options(spirv_reader_damage_tests PRIVATE -fsanitize=address,undefined)
