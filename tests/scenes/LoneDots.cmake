# Every scene's lone dark dots from the fixed start, on lavapipe, each held to its measured bound.
mollo_test(scene_lone_dot_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoneDotsGpuTest.cpp
  LIBS zq_place_test_support
  LABELS gpu slow)
if(TARGET quellis_asset_files)
  add_dependencies(scene_lone_dot_tests quellis_asset_files)
endif()
target_compile_definitions(scene_lone_dot_tests PRIVATE
  MOLLO_SHADER_FOLDER="${MOLLO_SHADER_FOLDER}"
  MOLLO_SCENE_PICTURES="${CMAKE_BINARY_DIR}/tests/scenes/pictures")
