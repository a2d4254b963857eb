# Requests for render pipelines that are made already, on lavapipe, with the two shader functions
# the pipeline tests draw with.
include(${PROJECT_SOURCE_DIR}/shaders/ShaderBuild.cmake)
set(PIPELINE_BENCH_SHADERS ${CMAKE_CURRENT_BINARY_DIR}/shaders)
set(pipeline_bench_shaders)
mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/tests/fixtures/pipelines/half.vert STAGE vert ENTRY pl_half
                  OUTPUT_DIR ${PIPELINE_BENCH_SHADERS} OUT_VAR pipeline_bench_shaders)
mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/tests/fixtures/pipelines/solid.frag STAGE frag ENTRY pl_solid
                  OUTPUT_DIR ${PIPELINE_BENCH_SHADERS} OUT_VAR pipeline_bench_shaders)
add_custom_target(pipeline_bench_shaders ALL DEPENDS ${pipeline_bench_shaders})

add_executable(pipeline_bench PipelineBench.cpp RatioReporter.cpp)
add_dependencies(pipeline_bench pipeline_bench_shaders)
target_compile_options(pipeline_bench PRIVATE ${MOLLO_ARCH_FLAGS})
target_compile_definitions(pipeline_bench PRIVATE MOLLO_BENCH_SHADERS="${PIPELINE_BENCH_SHADERS}")
target_link_libraries(pipeline_bench PRIVATE orv_vulkan benchmark::benchmark)
