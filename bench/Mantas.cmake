# Making the mantas' start for a seed that runs ahead nearly 90 s against one steady frame.
if(TARGET zq_scenes)
  add_executable(mantas_bench ${CMAKE_CURRENT_LIST_DIR}/MantasBench.cpp ${CMAKE_CURRENT_LIST_DIR}/RatioReporter.cpp)
  target_compile_options(mantas_bench PRIVATE ${MOLLO_ARCH_FLAGS})
  target_link_libraries(mantas_bench PRIVATE zq_scenes benchmark::benchmark)
endif()
