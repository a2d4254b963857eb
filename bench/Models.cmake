# Model file reading on a 50 MB synthetic model against reading the file's bytes alone.
if(TARGET zq_scenes)
  add_executable(model_bench ${CMAKE_CURRENT_LIST_DIR}/ModelBench.cpp ${CMAKE_CURRENT_LIST_DIR}/RatioReporter.cpp)
  target_compile_options(model_bench PRIVATE ${MOLLO_ARCH_FLAGS})
  target_link_libraries(model_bench PRIVATE zq_scenes benchmark::benchmark)
endif()
