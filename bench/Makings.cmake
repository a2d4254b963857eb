# The making of every scene's place with no kept pipelines and with the file a first making kept,
# side by side; it reads the program's own Shaders folder and the build's Resources folder.
add_executable(makings_bench MakingsBench.cpp RatioReporter.cpp)
add_dependencies(makings_bench mollo_shaders)
if(TARGET quellis_asset_files)
  add_dependencies(makings_bench quellis_asset_files)
endif()
target_compile_options(makings_bench PRIVATE ${MOLLO_ARCH_FLAGS})
target_compile_definitions(makings_bench PRIVATE MOLLO_SHADER_FOLDER="${MOLLO_SHADER_FOLDER}"
                                                 MOLLO_RESOURCES_FOLDER="${CMAKE_BINARY_DIR}/Resources")
target_link_libraries(makings_bench PRIVATE zq_app benchmark::benchmark)
