mollo_test(scenes_glow_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GlowPlanTest.cpp ${CMAKE_CURRENT_LIST_DIR}/GlassPlanTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/GlowTest.cpp ${CMAKE_CURRENT_LIST_DIR}/GlowPassesTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/GlassPassesTest.cpp
  LIBS zq_scenes
  LABELS cpu)

# The glow on lavapipe through the device's one-off pass runner, from a Shaders folder of the test's
# own: the glow's three functions.
include(${PROJECT_SOURCE_DIR}/shaders/ShaderBuild.cmake)
set(GLOW_SHADER_FIXTURES ${CMAKE_BINARY_DIR}/tests/fixtures/glow)
set(glow_fixtures)
mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/scenes/framework/glow.vert STAGE vert ENTRY xkGlowVertex
                  OUTPUT_DIR ${GLOW_SHADER_FIXTURES} OUT_VAR glow_fixtures)
mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/scenes/framework/glowHalve.frag STAGE frag
                  ENTRY xkGlowHalveFragment OUTPUT_DIR ${GLOW_SHADER_FIXTURES} OUT_VAR glow_fixtures)
mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/scenes/framework/glowBlur.frag STAGE frag
                  ENTRY xkGlowBlurFragment OUTPUT_DIR ${GLOW_SHADER_FIXTURES} OUT_VAR glow_fixtures)
add_custom_target(mollo_glow_fixtures ALL DEPENDS ${glow_fixtures})

mollo_test(scenes_glow_gpu_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GlowShadersTest.cpp
  LIBS zq_scenes orv_vulkan_test_support
  LABELS gpu)
add_dependencies(scenes_glow_gpu_tests mollo_glow_fixtures)
target_compile_definitions(scenes_glow_gpu_tests PRIVATE MOLLO_GLOW_FIXTURES="${GLOW_SHADER_FIXTURES}")
