mollo_test(pass_encoder_rule_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EncoderRulesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PassChecksTest.cpp
  LIBS orv_vulkan
  LABELS cpu)

# The shader functions the pass tests draw with, in a folder of their own.
include(${PROJECT_SOURCE_DIR}/shaders/ShaderBuild.cmake)
set(PASS_FIXTURE_SOURCES ${PROJECT_SOURCE_DIR}/tests/fixtures/passes)
set(MOLLO_PASS_FIXTURES ${CMAKE_BINARY_DIR}/tests/fixtures/passes)
set(pass_fixtures)
foreach(shader corners.vert:vert:ps_corners full.vert:vert:ps_full paint.frag:frag:ps_paint
               brighten.frag:frag:ps_brighten sample.frag:frag:ps_sample mark.frag:frag:ps_mark
               white.frag:frag:ps_white array.frag:frag:ps_array compare.frag:frag:ps_compare
               pixels.frag:frag:ps_pixels)
  string(REPLACE ":" ";" parts ${shader})
  list(GET parts 0 file)
  list(GET parts 1 stage)
  list(GET parts 2 entry)
  mollo_glsl_shader(SOURCE ${PASS_FIXTURE_SOURCES}/${file} STAGE ${stage} ENTRY ${entry}
                    OUTPUT_DIR ${MOLLO_PASS_FIXTURES} OUT_VAR pass_fixtures)
endforeach()
mollo_glsl_shader(SOURCE ${PASS_FIXTURE_SOURCES}/quarter.tese STAGE tese ENTRY ps_quarter SPIRV 1.5
                  OUTPUT_DIR ${MOLLO_PASS_FIXTURES} OUT_VAR pass_fixtures)
add_custom_target(mollo_pass_fixtures ALL DEPENDS ${pass_fixtures})

mollo_test(pass_encoder_gpu_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EncoderDrawTest.cpp ${CMAKE_CURRENT_LIST_DIR}/EncoderRefusalTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/support/PassRig.cpp
  LIBS orv_vulkan_test_support
  LABELS gpu)
add_dependencies(pass_encoder_gpu_tests mollo_pass_fixtures)
target_compile_definitions(pass_encoder_gpu_tests PRIVATE MOLLO_PASS_FIXTURES="${MOLLO_PASS_FIXTURES}")
