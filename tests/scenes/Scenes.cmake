# The scene framework and the full-screen scenes: rules on the processor, pictures on lavapipe.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SCENE_TEST_STB REQUIRED IMPORTED_TARGET stb)

mollo_test(scene_rule_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/framework/CatalogueTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/framework/SceneBaseTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/framework/FullscreenScenesTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/framework/FullscreenDrawTest.cpp
  LIBS zq_scenes
  LABELS cpu)

add_library(zq_scene_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/support/SceneRenderer.cpp
  ${PROJECT_SOURCE_DIR}/tests/render/vulkan/support/PipelineTestDevice.cpp)
target_compile_options(zq_scene_test_support PRIVATE ${MOLLO_ARCH_FLAGS})
target_link_libraries(zq_scene_test_support PUBLIC zq_scenes orv_vulkan_test_support PRIVATE PkgConfig::SCENE_TEST_STB)
# The device reads the program's own Shaders folder.
target_compile_definitions(zq_scene_test_support PRIVATE MOLLO_PIPELINE_FIXTURES="${MOLLO_SHADER_FOLDER}")
add_dependencies(zq_scene_test_support mollo_shaders)

mollo_test(scene_picture_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FullscreenPicturesTest.cpp
  LIBS zq_scene_test_support
  LABELS gpu)

# Catalogue scenes drawn through the program's place, over the program's Shaders folder and, for
# scenes that read files, its bundle over the build's Resources folder.
add_library(zq_place_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/support/PlacePictures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/WorkedPixels.cpp)
target_compile_options(zq_place_test_support PRIVATE ${MOLLO_ARCH_FLAGS})
target_link_libraries(zq_place_test_support PUBLIC zq_app zq_scene_test_support)
target_compile_definitions(zq_place_test_support PRIVATE MOLLO_RESOURCES_FOLDER="${CMAKE_BINARY_DIR}/Resources")

# The scene check: every scene the catalogue makes, each a row of its table.
mollo_test(scene_check_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScenePicturesTest.cpp
  LIBS zq_place_test_support
  LABELS gpu)
target_compile_definitions(scene_check_tests PRIVATE
  MOLLO_SHADER_FOLDER="${MOLLO_SHADER_FOLDER}"
  MOLLO_SCENE_PICTURES="${CMAKE_BINARY_DIR}/tests/scenes/pictures")

# The sweep: every scene stepped and drawn frame by frame over its first fifteen seconds.
mollo_test(scene_sweep_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SceneSweepTest.cpp
  LIBS zq_place_test_support
  LABELS gpu slow)
target_compile_definitions(scene_sweep_tests PRIVATE MOLLO_SHADER_FOLDER="${MOLLO_SHADER_FOLDER}")
# A heavy scene's 900 frames on lavapipe, beside a busy machine's other tests, can take longer than
# the suite's ten minutes a test. They are started first: a fresh build has no times of an earlier
# run to order the tests by, and a sweep started last would end the run alone.
set(sweep_timeouts ${CMAKE_CURRENT_BINARY_DIR}/scene_sweep_tests_timeouts.cmake)
file(WRITE ${sweep_timeouts}
  "foreach(t IN LISTS scene_sweep_tests_TESTS)\n  set_tests_properties(\"\${t}\" PROPERTIES TIMEOUT 1500 COST 1000)\nendforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${sweep_timeouts})

# Worked pixels: a few pixels of every scene whose colour is worked out by hand, one table a scene.
mollo_test(scene_worked_pixel_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/worked/FullscreenWorkedPixelsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/worked/HalcyraWorkedPixelsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/worked/FiguresWorkedPixelsTest.cpp
  LIBS zq_place_test_support
  LABELS gpu)
target_compile_definitions(scene_worked_pixel_tests PRIVATE
  MOLLO_SHADER_FOLDER="${MOLLO_SHADER_FOLDER}"
  MOLLO_SCENE_PICTURES="${CMAKE_BINARY_DIR}/tests/scenes/pictures")

# Every scene's picture held to the one kept and looked at (tests/scenes/references, rewritten by
# scripts/write-references).
mollo_test(scene_reference_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReferencePicturesTest.cpp
  LIBS zq_place_test_support
  LABELS gpu)
target_compile_definitions(scene_reference_tests PRIVATE
  MOLLO_SHADER_FOLDER="${MOLLO_SHADER_FOLDER}"
  MOLLO_REFERENCES="${CMAKE_CURRENT_LIST_DIR}/references")

# Not a test: pictures at chosen times for working on a scene's shader (see the source).
add_executable(scene_stills ${CMAKE_CURRENT_LIST_DIR}/SceneStills.cpp)
target_compile_options(scene_stills PRIVATE ${MOLLO_ARCH_FLAGS})
target_link_libraries(scene_stills PRIVATE zq_place_test_support GTest::gtest_main)
target_compile_definitions(scene_stills PRIVATE MOLLO_SHADER_FOLDER="${MOLLO_SHADER_FOLDER}")
