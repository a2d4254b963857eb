# The glass chain's shaders on lavapipe, read from the program's own Shaders folder.
mollo_test(scenes_glass_gpu_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GlassShadersTest.cpp
  LIBS zq_scenes orv_vulkan_test_support
  LABELS gpu)
add_dependencies(scenes_glass_gpu_tests mollo_shaders)
target_compile_definitions(scenes_glass_gpu_tests PRIVATE MOLLO_SHADER_FOLDER="${MOLLO_SHADER_FOLDER}")
