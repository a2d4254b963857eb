# A frame's bookkeeping: the upload arena beside plain copies, the barrier rules beside barriers
# written by hand.
add_executable(frames_bench ${CMAKE_CURRENT_LIST_DIR}/FramesBench.cpp ${CMAKE_CURRENT_LIST_DIR}/RatioReporter.cpp)
target_compile_options(frames_bench PRIVATE ${MOLLO_ARCH_FLAGS})
target_link_libraries(frames_bench PRIVATE orv_vulkan benchmark::benchmark)
