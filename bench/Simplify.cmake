# Mesh simplification on generated 10k and 100k triangle meshes at three ratios, against
# meshoptimizer's meshopt_simplify in the same run: time, and the geometric error of each result.
find_package(meshoptimizer CONFIG QUIET)
if(NOT meshoptimizer_FOUND)
  pkg_check_modules(MESHOPTIMIZER IMPORTED_TARGET meshoptimizer)
endif()
if(TARGET zq_scenes AND (TARGET meshoptimizer::meshoptimizer OR TARGET PkgConfig::MESHOPTIMIZER))
  add_executable(simplify_bench ${CMAKE_CURRENT_LIST_DIR}/SimplifyBench.cpp ${CMAKE_CURRENT_LIST_DIR}/RatioReporter.cpp)
  target_compile_options(simplify_bench PRIVATE ${MOLLO_ARCH_FLAGS})
  target_link_libraries(simplify_bench PRIVATE zq_scenes benchmark::benchmark
    $<IF:$<TARGET_EXISTS:meshoptimizer::meshoptimizer>,meshoptimizer::meshoptimizer,PkgConfig::MESHOPTIMIZER>)
else()
  message(FATAL_ERROR "the simplification benchmark needs meshoptimizer (scripts/install-deps installs it)")
endif()
