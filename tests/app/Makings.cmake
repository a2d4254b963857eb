# Scene makings that make real places, on lavapipe.
mollo_test(app_making_gpu_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MakingGpuTest.cpp
  LIBS zq_app orv_vulkan_test_support
  LABELS gpu)
add_dependencies(app_making_gpu_tests mollo_shaders)
target_compile_definitions(app_making_gpu_tests PRIVATE MOLLO_SHADER_FOLDER="${MOLLO_SHADER_FOLDER}")
