# Recording draws through the live pass encoder against recording the same draws directly, on
# lavapipe, with two of the pass tests' shader functions.
include(${PROJECT_SOURCE_DIR}/shaders/ShaderBuild.cmake)
set(PASS_BENCH_SHADERS ${CMAKE_CURRENT_BINARY_DIR}/pass_shaders)
set(pass_bench_shaders)
mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/tests/fixtures/passes/corners.vert STAGE vert ENTRY ps_corners
                  OUTPUT_DIR ${PASS_BENCH_SHADERS} OUT_VAR pass_bench_shaders)
mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/tests/fixtures/passes/paint.frag STAGE frag ENTRY ps_paint
                  OUTPUT_DIR ${PASS_BENCH_SHADERS} OUT_VAR pass_bench_shaders)
add_custom_target(pass_bench_shaders ALL DEPENDS ${pass_bench_shaders})

add_executable(pass_bench PassBench.cpp RatioReporter.cpp)
add_dependencies(pass_bench pass_bench_shaders)
target_compile_options(pass_bench PRIVATE ${MOLLO_ARCH_FLAGS})
target_compile_definitions(pass_bench PRIVATE MOLLO_BENCH_SHADERS="${PASS_BENCH_SHADERS}")
target_link_libraries(pass_bench PRIVATE orv_vulkan benchmark::benchmark)
