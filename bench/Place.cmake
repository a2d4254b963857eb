# The place's frame for each full-screen scene at 1280x720 beside an empty frame, and the remake of
# its pictures beside one picture; it reads the program's own Shaders folder.
add_executable(place_bench PlaceBench.cpp RatioReporter.cpp)
add_dependencies(place_bench mollo_shaders)
target_compile_options(place_bench PRIVATE ${MOLLO_ARCH_FLAGS})
target_compile_definitions(place_bench PRIVATE MOLLO_SHADER_FOLDER="${MOLLO_SHADER_FOLDER}")
target_link_libraries(place_bench PRIVATE zq_app benchmark::benchmark)
