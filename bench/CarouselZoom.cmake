# The carousel zoom's make with the generated carousel and all eight riders beside the same make
# with the carousel alone; it reads the program's Shaders folder and the build's Resources.
if(TARGET quellis_asset_files)
  add_executable(carouselzoom_bench CarouselZoomBench.cpp RatioReporter.cpp)
  add_dependencies(carouselzoom_bench mollo_shaders quellis_asset_files)
  target_compile_options(carouselzoom_bench PRIVATE ${MOLLO_ARCH_FLAGS})
  target_compile_definitions(carouselzoom_bench PRIVATE MOLLO_BENCH_SHADERS="${MOLLO_SHADER_FOLDER}"
                                                        MOLLO_RESOURCES_FOLDER="${CMAKE_BINARY_DIR}/Resources")
  target_link_libraries(carouselzoom_bench PRIVATE zq_app benchmark::benchmark)
endif()
