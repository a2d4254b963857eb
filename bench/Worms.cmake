# One step of the worms scene at its fullest beside its 160 bodies alone.
add_executable(worms_bench ${CMAKE_CURRENT_LIST_DIR}/WormsBench.cpp ${CMAKE_CURRENT_LIST_DIR}/RatioReporter.cpp)
target_compile_options(worms_bench PRIVATE ${MOLLO_ARCH_FLAGS})
target_link_libraries(worms_bench PRIVATE zq_scenes benchmark::benchmark)
