# The seabed's height bake on lavapipe, and the final draw's block as its shaders read it, both
# from the program's own Shaders folder.
mollo_test(seabed_bake_gpu_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SeabedBakeGpuTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SeabedFinishBlockTest.cpp
  LIBS zq_scenes orv_vulkan_test_support
  LABELS gpu)
add_dependencies(seabed_bake_gpu_tests mollo_shaders)
target_compile_definitions(seabed_bake_gpu_tests PRIVATE MOLLO_SHADER_FOLDER="${MOLLO_SHADER_FOLDER}")
