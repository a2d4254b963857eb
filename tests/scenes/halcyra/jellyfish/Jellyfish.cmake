mollo_test(jellyfish_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/JellyGroupCompare.cpp
          ${CMAKE_CURRENT_LIST_DIR}/JellyModelTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/JellySwimmingTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/JellyRecordsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/JelliesDrawingTest.cpp
  LIBS zq_scenes
  LABELS cpu)

# The whole scene on lavapipe through the place, with a compute device for its storage buffers.
mollo_test(jellyfish_gpu_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/JelliesPlaceTest.cpp
  LIBS zq_app zq_scene_test_support
  LABELS gpu)
add_dependencies(jellyfish_gpu_tests mollo_shaders)
target_compile_definitions(jellyfish_gpu_tests PRIVATE
  MOLLO_SHADER_FOLDER="${MOLLO_SHADER_FOLDER}"
  MOLLO_JELLYFISH_PICTURES="${CMAKE_BINARY_DIR}/tests/scenes/pictures")
