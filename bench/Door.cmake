# A scene's pass recorded through the per-frame door and replayed, against the same calls made
# directly on an encoder that does nothing; no graphics.
add_executable(door_bench DoorBench.cpp RatioReporter.cpp)
target_compile_options(door_bench PRIVATE ${MOLLO_ARCH_FLAGS})
target_link_libraries(door_bench PRIVATE orv_vulkan benchmark::benchmark)
