# The place's frame for each scene at 1280x720 and 1920x1080 beside a flat full-screen scene and an
# empty frame, and the remake of its pictures beside one picture. It reads a Shaders folder of its
# own: the program's shaders and the flat one.
include(${PROJECT_SOURCE_DIR}/shaders/ShaderBuild.cmake)
set(PLACE_BENCH_SHADERS ${CMAKE_CURRENT_BINARY_DIR}/place-shaders)
set(place_bench_flat)
mollo_glsl_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/shaders/Flat.frag STAGE frag ENTRY benchFlatFragment
                  OUTPUT_DIR ${PLACE_BENCH_SHADERS} OUT_VAR place_bench_flat)
add_custom_target(place_bench_shaders ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${MOLLO_SHADER_FOLDER} ${PLACE_BENCH_SHADERS}
  DEPENDS ${place_bench_flat}
  COMMENT "Gathering the place benchmark's shaders"
  VERBATIM)
add_dependencies(place_bench_shaders mollo_shaders)

add_executable(place_bench PlaceBench.cpp RatioReporter.cpp)
add_dependencies(place_bench place_bench_shaders)
if(TARGET quellis_asset_files)
  add_dependencies(place_bench quellis_asset_files)
endif()
target_compile_options(place_bench PRIVATE ${MOLLO_ARCH_FLAGS})
target_compile_definitions(place_bench PRIVATE MOLLO_BENCH_SHADERS="${PLACE_BENCH_SHADERS}"
                                              MOLLO_RESOURCES_FOLDER="${CMAKE_BINARY_DIR}/Resources")
target_link_libraries(place_bench PRIVATE zq_app benchmark::benchmark)
