# The program's start to its first picture on lavapipe, in an X server of the benchmark's own, with
# its steps, beside `vulkaninfo --summary` in the same run.
find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(STARTUP_BENCH_XCB REQUIRED IMPORTED_TARGET xcb)
add_executable(startup_bench StartupBench.cpp RatioReporter.cpp ProgramBench.cpp
  ${PROJECT_SOURCE_DIR}/tests/platform/window/XvfbServer.cpp)
add_dependencies(startup_bench mollo)
target_compile_options(startup_bench PRIVATE ${MOLLO_ARCH_FLAGS})
target_compile_definitions(startup_bench PRIVATE MOLLO_BENCH_PROGRAM="$<TARGET_FILE:mollo>")
target_link_libraries(startup_bench PRIVATE PkgConfig::STARTUP_BENCH_XCB GTest::gtest benchmark::benchmark)
