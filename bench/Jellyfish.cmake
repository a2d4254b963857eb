# One frame of the jellyfish's swimming against the bell poses one substep recomputes.
if(TARGET zq_scenes)
  add_executable(jellyfish_bench ${CMAKE_CURRENT_LIST_DIR}/JellyfishBench.cpp ${CMAKE_CURRENT_LIST_DIR}/RatioReporter.cpp)
  target_compile_options(jellyfish_bench PRIVATE ${MOLLO_ARCH_FLAGS})
  target_link_libraries(jellyfish_bench PRIVATE zq_scenes benchmark::benchmark)
endif()
