# The making of each full-screen scene's place with no kept pipelines and with the file a first
# making kept; it reads the program's own Shaders folder.
add_executable(makings_bench MakingsBench.cpp RatioReporter.cpp)
add_dependencies(makings_bench mollo_shaders)
target_compile_options(makings_bench PRIVATE ${MOLLO_ARCH_FLAGS})
target_compile_definitions(makings_bench PRIVATE MOLLO_SHADER_FOLDER="${MOLLO_SHADER_FOLDER}")
target_link_libraries(makings_bench PRIVATE zq_app benchmark::benchmark)
