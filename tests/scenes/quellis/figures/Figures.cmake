# Figures: node matrices, pieces and their groups, the figure builder, mesh simplification and the
# figure path through the recording door.
if(TARGET zq_scenes)
  mollo_test(figure_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/MeshPiecesTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/SimplifyTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/FigureBuilderTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/FigurePathTest.cpp
    LIBS zq_scenes
    LABELS cpu)
endif()

# The figure path on lavapipe, from a Shaders folder of the test's own: the path's kernel and patch
# vertex function as the program compiles them, and a fragment function of the test's.
if(TARGET zq_scenes)
  include(${PROJECT_SOURCE_DIR}/shaders/ShaderBuild.cmake)
  set(FIGURE_SHADER_FIXTURES ${CMAKE_BINARY_DIR}/tests/fixtures/figures)
  set(figure_fixtures)
  mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/scenes/quellis/figures/FigureFactors.comp STAGE comp
                    ENTRY zqFigureFactors SPIRV 1.5 OUTPUT_DIR ${FIGURE_SHADER_FIXTURES} OUT_VAR figure_fixtures)
  mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/scenes/quellis/figures/FigureDrawList.comp STAGE comp
                    ENTRY zqFigureDrawList SPIRV 1.5 OUTPUT_DIR ${FIGURE_SHADER_FIXTURES} OUT_VAR figure_fixtures)
  mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/scenes/quellis/figures/FigurePatchVertex.tese STAGE tese
                    ENTRY zqFigurePatchVertex SPIRV 1.5 OUTPUT_DIR ${FIGURE_SHADER_FIXTURES} OUT_VAR figure_fixtures)
  mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/tests/fixtures/figures/figure.frag STAGE frag ENTRY fx_figure
                    OUTPUT_DIR ${FIGURE_SHADER_FIXTURES} OUT_VAR figure_fixtures)
  add_custom_target(mollo_figure_fixtures ALL DEPENDS ${figure_fixtures})

  set(FIGURE_PICTURES ${CMAKE_BINARY_DIR}/tests/scenes/pictures)
  file(MAKE_DIRECTORY ${FIGURE_PICTURES})
  mollo_test(figure_gpu_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FigurePathGpuTest.cpp
    LIBS zq_scene_test_support
    LABELS gpu)
  add_dependencies(figure_gpu_tests mollo_figure_fixtures)
  target_compile_definitions(figure_gpu_tests PRIVATE MOLLO_FIGURE_FIXTURES="${FIGURE_SHADER_FIXTURES}"
                                                      MOLLO_FIGURE_PICTURES="${FIGURE_PICTURES}")
endif()

# The figure scenes through the program's place, beside the same frames with their figures left
# out; the pictures are kept beside the figure path's.
if(TARGET zq_scenes AND TARGET quellis_assets)
  mollo_test(figure_scene_gpu_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FigureScenesGpuTest.cpp
    LIBS zq_place_test_support
    LABELS gpu slow)
  add_dependencies(figure_scene_gpu_tests quellis_asset_files)
  target_compile_definitions(figure_scene_gpu_tests PRIVATE MOLLO_SHADER_FOLDER="${MOLLO_SHADER_FOLDER}"
                                                            MOLLO_FIGURE_PICTURES="${CMAKE_BINARY_DIR}/tests/scenes/pictures")
endif()
