# Making the seabed's start for a seed that runs ahead nearly 30 s against one steady frame.
if(TARGET zq_scenes)
  add_executable(seabed_school_bench ${CMAKE_CURRENT_LIST_DIR}/SeabedSchoolBench.cpp ${CMAKE_CURRENT_LIST_DIR}/RatioReporter.cpp)
  target_compile_options(seabed_school_bench PRIVATE ${MOLLO_ARCH_FLAGS})
  target_link_libraries(seabed_school_bench PRIVATE zq_scenes benchmark::benchmark)
endif()
