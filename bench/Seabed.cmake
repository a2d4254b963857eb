# The seabed's height tile against the noise calls its ground function is made of.
if(TARGET zq_scenes)
  add_executable(seabed_bench ${CMAKE_CURRENT_LIST_DIR}/SeabedBench.cpp ${CMAKE_CURRENT_LIST_DIR}/RatioReporter.cpp)
  target_compile_options(seabed_bench PRIVATE ${MOLLO_ARCH_FLAGS})
  target_link_libraries(seabed_bench PRIVATE zq_scenes benchmark::benchmark)
endif()
