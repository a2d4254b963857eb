# The diatoms' first frame (population and warm-up) beside one steady step of the population.
add_executable(diatoms_bench ${CMAKE_CURRENT_LIST_DIR}/DiatomsBench.cpp ${CMAKE_CURRENT_LIST_DIR}/RatioReporter.cpp)
target_compile_options(diatoms_bench PRIVATE ${MOLLO_ARCH_FLAGS})
target_link_libraries(diatoms_bench PRIVATE zq_scenes benchmark::benchmark)
