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
    "scenes/halcyra/combjellies/CombJellies.frag|frag|zqCombJelliesNoColonyFragment|SCALAR|DEFINES|WITHOUT_COLONY"
    "scenes/halcyra/seaangels/SeaAngels.frag|frag|zqSeaAngelsFragment|SCALAR"
    "bench/shaders/Flat.frag|frag|benchFlatFragment"
    "bench/shaders/Julia128.frag|frag|benchJulia128Fragment")
  string(REPLACE "|" ";" parts ${pair})
  list(GET parts 0 source)
  list(GET parts 1 stage)
  list(GET parts 2 entry)
  # Further parts are the shader's options: SCALAR for a block read in the scalar layout, DEFINES
  # and its names.
  list(REMOVE_AT parts 0 1 2)
  mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/${source} STAGE ${stage} ENTRY ${entry} ${parts}
                    OUTPUT_DIR ${SCENE_BENCH_SHADERS} OUT_VAR scene_bench_shaders)
endforeach()
add_custom_target(scene_bench_shaders ALL DEPENDS ${scene_bench_shaders})

add_executable(scene_bench SceneBench.cpp RatioReporter.cpp)
add_dependencies(scene_bench scene_bench_shaders)
target_compile_options(scene_bench PRIVATE ${MOLLO_ARCH_FLAGS})
target_compile_definitions(scene_bench PRIVATE MOLLO_BENCH_SHADERS="${SCENE_BENCH_SHADERS}")
target_link_libraries(scene_bench PRIVATE zq_scenes orv_vulkan benchmark::benchmark)
