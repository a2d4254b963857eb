# The figure path on lavapipe: the factors kernel beside a floor kernel, and a figure's tessellated
# draw beside the same surface as plain triangles. The bench's own Shaders folder holds the path's
# shaders, the tests' figure fragment function and the two peers.
include(${PROJECT_SOURCE_DIR}/shaders/ShaderBuild.cmake)
set(FIGURE_BENCH_SHADERS ${CMAKE_CURRENT_BINARY_DIR}/figure-shaders)
set(figure_bench_shaders)
foreach(item
    "scenes/quellis/figures/FigureFactors.comp|comp|zqFigureFactors|1.5"
    "scenes/quellis/figures/FigureDrawList.comp|comp|zqFigureDrawList|1.5"
    "scenes/quellis/figures/FigurePatchVertex.tese|tese|zqFigurePatchVertex|1.5"
    "tests/fixtures/figures/figure.frag|frag|fx_figure|1.6"
    "bench/shaders/FactorsFloor.comp|comp|bx_factors_floor|1.5"
    "bench/shaders/FigureTriangles.vert|vert|bx_figure_triangles|1.6")
  string(REPLACE "|" ";" parts ${item})
  list(GET parts 0 source)
  list(GET parts 1 stage)
  list(GET parts 2 entry)
  list(GET parts 3 spirv)
  mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/${source} STAGE ${stage} ENTRY ${entry} SPIRV ${spirv}
                    OUTPUT_DIR ${FIGURE_BENCH_SHADERS} OUT_VAR figure_bench_shaders)
endforeach()
add_custom_target(figure_bench_shaders ALL DEPENDS ${figure_bench_shaders})

add_executable(figure_bench FigureBench.cpp)
add_dependencies(figure_bench figure_bench_shaders)
target_compile_options(figure_bench PRIVATE ${MOLLO_ARCH_FLAGS})
target_compile_definitions(figure_bench PRIVATE MOLLO_BENCH_SHADERS="${FIGURE_BENCH_SHADERS}")
target_link_libraries(figure_bench PRIVATE zq_scenes orv_vulkan benchmark::benchmark)
