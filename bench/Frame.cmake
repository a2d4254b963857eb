# The program's whole frame (the place, the dither, the output pass and the present) for the five
# full-screen scenes, in a window and full screen at 1280x720 and 1920x1080, beside the scene's own
# pass in the same run. It reads the program's Shaders and Resources folders and starts an X server.
find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FRAME_BENCH_XCB REQUIRED IMPORTED_TARGET xcb)
add_executable(frame_bench ${CMAKE_CURRENT_LIST_DIR}/FrameBench.cpp ${CMAKE_CURRENT_LIST_DIR}/RatioReporter.cpp
  ${PROJECT_SOURCE_DIR}/tests/render/vulkan/present/support/PresentWindow.cpp
  ${PROJECT_SOURCE_DIR}/tests/platform/window/XvfbServer.cpp)
add_dependencies(frame_bench mollo_shaders)
if(TARGET quellis_asset_files)
  add_dependencies(frame_bench quellis_asset_files)
endif()
target_compile_options(frame_bench PRIVATE ${MOLLO_ARCH_FLAGS})
target_compile_definitions(frame_bench PRIVATE MOLLO_BENCH_SHADERS="${MOLLO_SHADER_FOLDER}"
                                              MOLLO_RESOURCES_FOLDER="${CMAKE_BINARY_DIR}/Resources")
target_link_libraries(frame_bench PRIVATE zq_app PkgConfig::FRAME_BENCH_XCB GTest::gtest benchmark::benchmark)
