mollo_test(pipeline_request_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/OnceCacheTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PipelineRequestsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PipelineDescriptionCheckTest.cpp ${CMAKE_CURRENT_LIST_DIR}/TessellationBuiltinsTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
mollo_test(render_binding_rule_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RenderBindingRulesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RayTracingCheckTest.cpp
  LIBS orv_vulkan
  LABELS cpu)

# The shader functions the pipeline tests draw with, one folder of their own.
include(${PROJECT_SOURCE_DIR}/shaders/ShaderBuild.cmake)
set(PIPELINE_FIXTURE_SOURCES ${PROJECT_SOURCE_DIR}/tests/fixtures/pipelines)
set(MOLLO_PIPELINE_FIXTURES ${CMAKE_BINARY_DIR}/tests/fixtures/pipelines)
set(pipeline_fixtures)
mollo_glsl_shader(SOURCE ${PIPELINE_FIXTURE_SOURCES}/half.vert STAGE vert ENTRY pl_half
                  OUTPUT_DIR ${MOLLO_PIPELINE_FIXTURES} OUT_VAR pipeline_fixtures)
mollo_glsl_shader(SOURCE ${PIPELINE_FIXTURE_SOURCES}/solid.frag STAGE frag ENTRY pl_solid
                  OUTPUT_DIR ${MOLLO_PIPELINE_FIXTURES} OUT_VAR pipeline_fixtures)
mollo_glsl_shader(SOURCE ${PIPELINE_FIXTURE_SOURCES}/swap.frag STAGE frag ENTRY pl_swap
                  OUTPUT_DIR ${MOLLO_PIPELINE_FIXTURES} OUT_VAR pipeline_fixtures)
mollo_glsl_shader(SOURCE ${PIPELINE_FIXTURE_SOURCES}/echo.tese STAGE tese ENTRY pl_echo SPIRV 1.5
                  OUTPUT_DIR ${MOLLO_PIPELINE_FIXTURES} OUT_VAR pipeline_fixtures)
mollo_glsl_shader(SOURCE ${PIPELINE_FIXTURE_SOURCES}/arrays.frag STAGE frag ENTRY pl_arrays
                  OUTPUT_DIR ${MOLLO_PIPELINE_FIXTURES} OUT_VAR pipeline_fixtures)
add_custom_target(mollo_pipeline_fixtures ALL DEPENDS ${pipeline_fixtures})

mollo_test(pipeline_gpu_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PipelineDrawTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PipelineVariantTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PipelineDeviceTest.cpp ${CMAKE_CURRENT_LIST_DIR}/../support/PipelineTestDevice.cpp
  LIBS orv_vulkan_test_support
  LABELS gpu)
add_dependencies(pipeline_gpu_tests mollo_pipeline_fixtures)
target_compile_definitions(pipeline_gpu_tests PRIVATE MOLLO_PIPELINE_FIXTURES="${MOLLO_PIPELINE_FIXTURES}")

# Its own program: it replaces the global operator new to count allocations.
mollo_test(pipeline_hit_allocation_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PipelineHitAllocationTest.cpp ${CMAKE_CURRENT_LIST_DIR}/../support/PipelineTestDevice.cpp
  LIBS orv_vulkan_test_support
  LABELS gpu)
add_dependencies(pipeline_hit_allocation_tests mollo_pipeline_fixtures)
target_compile_definitions(pipeline_hit_allocation_tests PRIVATE MOLLO_PIPELINE_FIXTURES="${MOLLO_PIPELINE_FIXTURES}")
