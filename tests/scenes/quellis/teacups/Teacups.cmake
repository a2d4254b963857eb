# The teacups on the processor: the levels of detail and their discs, the cup layout, the walk
# through the nested rides and the levels each size draws, and the scene's clocks, making and
# frames through the recording door, over the generated ride and small rides made here; and the camera,
# the walk and the hue worked out apart from the scene's code.
if(TARGET zq_scenes AND TARGET quellis_assets)
  mollo_test(teacups_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TeacupsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/TeacupWalkTest.cpp
    LIBS zq_scenes orv_win
    LABELS cpu)
  add_dependencies(teacups_tests quellis_asset_files)
  target_compile_definitions(teacups_tests PRIVATE MOLLO_RESOURCES_FOLDER="${CMAKE_BINARY_DIR}/Resources")
endif()

# The teacups' china through the program's place on lavapipe, against the chessboard; the pictures
# are kept beside the figure scenes'.
if(TARGET zq_scenes AND TARGET quellis_assets)
  mollo_test(teacups_china_gpu_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TeacupsChinaGpuTest.cpp
    LIBS zq_place_test_support
    LABELS gpu slow)
  add_dependencies(teacups_china_gpu_tests quellis_asset_files)
  target_compile_definitions(teacups_china_gpu_tests PRIVATE MOLLO_SHADER_FOLDER="${MOLLO_SHADER_FOLDER}"
                                                             MOLLO_TEACUPS_PICTURES="${CMAKE_BINARY_DIR}/tests/scenes/pictures")
endif()
