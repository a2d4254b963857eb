# The full-screen scenes' time on the graphics, each beside a flat full-screen pass of the same size.
# The bench's own Shaders folder holds the scenes' shaders and the flat one.
include(${PROJECT_SOURCE_DIR}/shaders/ShaderBuild.cmake)
set(SCENE_BENCH_SHADERS ${CMAKE_CURRENT_BINARY_DIR}/scene-shaders)
set(scene_bench_shaders)
foreach(pair
    "scenes/framework/FullscreenVertex.vert|vert|zqFullscreenVertex"
    "scenes/halcyra/juliajellies/JuliaJellies.frag|frag|zqJuliaJelliesFragment"
    "scenes/halcyra/nautilus/Nautilus.frag|frag|zqNautilusFragment"
    "scenes/quellis/mandala/SandMandala.frag|frag|zqSandMandalaFragment"
    "scenes/quellis/flower/Flower.frag|frag|zqFlowerFragment"
    "scenes/quellis/ink/Ink.frag|frag|zqInkFragment"
    "scenes/halcyra/combjellies/CombJellies.vert|vert|zqCombJelliesVertex|SCALAR"
    "scenes/halcyra/combjellies/CombJellies.frag|frag|zqCombJelliesFragment|SCALAR"
    "scenes/halcyra/seaangels/SeaAngels.frag|frag|zqSeaAngelsFragment|SCALAR"
    "bench/shaders/Flat.frag|frag|benchFlatFragment"
    "bench/shaders/Julia128.frag|frag|benchJulia128Fragment")
  string(REPLACE "|" ";" parts ${pair})
  list(GET parts 0 source)
  list(GET parts 1 stage)
  list(GET parts 2 entry)
  # A fourth part, SCALAR, marks a shader that reads its block in the scalar layout.
  set(layout)
  list(LENGTH parts count)
  if(count GREATER 3)
    list(GET parts 3 layout)
  endif()
  mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/${source} STAGE ${stage} ENTRY ${entry} ${layout}
                    OUTPUT_DIR ${SCENE_BENCH_SHADERS} OUT_VAR scene_bench_shaders)
endforeach()
add_custom_target(scene_bench_shaders ALL DEPENDS ${scene_bench_shaders})

add_executable(scene_bench SceneBench.cpp RatioReporter.cpp)
add_dependencies(scene_bench scene_bench_shaders)
target_compile_options(scene_bench PRIVATE ${MOLLO_ARCH_FLAGS})
target_compile_definitions(scene_bench PRIVATE MOLLO_BENCH_SHADERS="${SCENE_BENCH_SHADERS}")
target_link_libraries(scene_bench PRIVATE zq_scenes orv_vulkan benchmark::benchmark)
