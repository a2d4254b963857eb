# The program's resident size with one scene made and after each scene has been made once, on
# lavapipe in an X server of the benchmark's own.
find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SCENE_ROUNDS_BENCH_XCB REQUIRED IMPORTED_TARGET xcb)
add_executable(scene_rounds_bench SceneRoundsBench.cpp RatioReporter.cpp ProgramBench.cpp
  ${PROJECT_SOURCE_DIR}/tests/platform/window/XvfbServer.cpp)
add_dependencies(scene_rounds_bench mollo)
target_compile_options(scene_rounds_bench PRIVATE ${MOLLO_ARCH_FLAGS})
target_compile_definitions(scene_rounds_bench PRIVATE MOLLO_BENCH_PROGRAM="$<TARGET_FILE:mollo>")
target_link_libraries(scene_rounds_bench PRIVATE PkgConfig::SCENE_ROUNDS_BENCH_XCB GTest::gtest benchmark::benchmark)
