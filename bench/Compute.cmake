# Requests for a kernel the compute device made already, beside requests for a made render
# pipeline, on lavapipe.
include(${PROJECT_SOURCE_DIR}/shaders/ShaderBuild.cmake)
set(COMPUTE_BENCH_SHADERS ${CMAKE_CURRENT_BINARY_DIR}/compute-shaders)
set(compute_bench_shaders)
mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/tests/fixtures/pipelines/half.vert STAGE vert ENTRY pl_half
                  OUTPUT_DIR ${COMPUTE_BENCH_SHADERS} OUT_VAR compute_bench_shaders)
mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/tests/fixtures/pipelines/solid.frag STAGE frag ENTRY pl_solid
                  OUTPUT_DIR ${COMPUTE_BENCH_SHADERS} OUT_VAR compute_bench_shaders)
mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/tests/fixtures/kernels/plain.comp STAGE comp ENTRY fx_plain
                  SPIRV 1.5 OUTPUT_DIR ${COMPUTE_BENCH_SHADERS} OUT_VAR compute_bench_shaders)
mollo_glsl_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/shaders/KernelReads.comp STAGE comp ENTRY bx_kernel_reads
                  SPIRV 1.5 OUTPUT_DIR ${COMPUTE_BENCH_SHADERS} OUT_VAR compute_bench_shaders)
add_custom_target(compute_bench_shaders ALL DEPENDS ${compute_bench_shaders})

add_executable(compute_bench ComputeBench.cpp RatioReporter.cpp)
add_dependencies(compute_bench compute_bench_shaders)
target_compile_options(compute_bench PRIVATE ${MOLLO_ARCH_FLAGS})
target_compile_definitions(compute_bench PRIVATE MOLLO_BENCH_SHADERS="${COMPUTE_BENCH_SHADERS}")
target_link_libraries(compute_bench PRIVATE orv_vulkan benchmark::benchmark)
