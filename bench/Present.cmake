# The presenter on lavapipe, on a window of an X server the benchmark starts: the output pass at
# 1920x1080 (pixel for pixel, and a 1280x720 picture scaled up) and the dither pass beside a
# trivial full-screen pass of the same size in the same frame, and one frame of
# the present loop at 1280x720 beside a frame of one trivial full-screen pass of that size.
include(${PROJECT_SOURCE_DIR}/shaders/ShaderBuild.cmake)
find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(PRESENT_BENCH_XCB REQUIRED IMPORTED_TARGET xcb)
set(PRESENT_BENCH_SHADERS ${CMAKE_CURRENT_BINARY_DIR}/present_shaders)
set(present_bench_shaders)
mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/tests/fixtures/present/flat.frag STAGE frag ENTRY pr_flat
                  OUTPUT_DIR ${PRESENT_BENCH_SHADERS} OUT_VAR present_bench_shaders)
# The program's dither pass, measured beside the same floor.
mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/shaders/ScreenDither.frag STAGE frag ENTRY zqScreenDitherCopy
                  OUTPUT_DIR ${PRESENT_BENCH_SHADERS} OUT_VAR present_bench_shaders)
# What reading the picture costs at all: each texel copied, and five bilinear samples a pixel.
mollo_glsl_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/shaders/PictureFloor.frag STAGE frag ENTRY pr_copy
                  DEFINES TAPS=1 OUTPUT_DIR ${PRESENT_BENCH_SHADERS} OUT_VAR present_bench_shaders)
mollo_glsl_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/shaders/PictureFloor.frag STAGE frag ENTRY pr_fiveSamples
                  DEFINES TAPS=5 OUTPUT_DIR ${PRESENT_BENCH_SHADERS} OUT_VAR present_bench_shaders)
add_custom_target(present_bench_shaders ALL DEPENDS ${present_bench_shaders})

add_executable(present_bench PresentBench.cpp RatioReporter.cpp
  ${PROJECT_SOURCE_DIR}/tests/render/vulkan/present/support/PresentWindow.cpp
  ${PROJECT_SOURCE_DIR}/tests/platform/window/XvfbServer.cpp)
add_dependencies(present_bench present_bench_shaders)
target_compile_options(present_bench PRIVATE ${MOLLO_ARCH_FLAGS})
target_compile_definitions(present_bench PRIVATE MOLLO_BENCH_SHADERS="${PRESENT_BENCH_SHADERS}")
target_link_libraries(present_bench PRIVATE orv_vulkan PkgConfig::PRESENT_BENCH_XCB GTest::gtest benchmark::benchmark)
