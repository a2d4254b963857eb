# The place without graphics: a device and a frame that keep what they are given.
mollo_test(app_place_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlaceTest.cpp ${PROJECT_SOURCE_DIR}/tests/render/vulkan/door/DoorFakes.cpp
  LIBS zq_app
  LABELS cpu)

# The place on lavapipe: the full-screen scenes through it, and the dither over a ramp drawn with
# a fragment function of the test's own beside the dither's two.
include(${PROJECT_SOURCE_DIR}/shaders/ShaderBuild.cmake)
set(MOLLO_PLACE_SHADERS ${CMAKE_BINARY_DIR}/tests/fixtures/place)
set(MOLLO_PLACE_SHADER_FILES)
mollo_glsl_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/PlaceRamp.frag STAGE frag ENTRY zqPlaceRampFragment
                  OUTPUT_DIR ${MOLLO_PLACE_SHADERS} OUT_VAR MOLLO_PLACE_SHADER_FILES)
mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/shaders/ScreenDither.vert STAGE vert ENTRY zqScreenDitherVertex
                  OUTPUT_DIR ${MOLLO_PLACE_SHADERS} OUT_VAR MOLLO_PLACE_SHADER_FILES)
mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/shaders/ScreenDither.frag STAGE frag ENTRY zqScreenDitherCopy
                  OUTPUT_DIR ${MOLLO_PLACE_SHADERS} OUT_VAR MOLLO_PLACE_SHADER_FILES)
add_custom_target(mollo_place_fixtures DEPENDS ${MOLLO_PLACE_SHADER_FILES})

mollo_test(app_place_gpu_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlaceGpuTest.cpp
  LIBS zq_place_test_support
  LABELS gpu)
add_dependencies(app_place_gpu_tests mollo_place_fixtures mollo_shaders)
target_compile_definitions(app_place_gpu_tests PRIVATE
  MOLLO_SHADER_FOLDER="${MOLLO_SHADER_FOLDER}"
  MOLLO_PLACE_SHADERS="${MOLLO_PLACE_SHADERS}"
  MOLLO_PLACE_PICTURES="${CMAKE_BINARY_DIR}/tests/app/place-pictures")

# Scene makings and the start-up's own steps, without graphics.
mollo_test(app_making_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MakingTest.cpp
  LIBS zq_app
  LABELS cpu)
